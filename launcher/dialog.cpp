// dialog.cpp -- the launcher dialog: controls, handlers and the refresh from the fields.
// Every position is written in dialog units and turned into pixels with the dialog font's
// metrics, so the layout keeps its proportions whatever font the system substitutes.
#include "dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "dialog_units.h"
#include "runner.h"

// Dialog size in dialog units; the menu bar sits above this client area.
constexpr int DIALOG_WIDTH = 370;
// The lowest control, the transcript, ends at 161 + 168 = 329 units, which leaves 5 below it. The
// client area has a fixed size, so a control placed lower needs this raised.
constexpr int DIALOG_HEIGHT = 334;

// The order matters: the fields are initialised first, because the controls are bound to their
// addresses. The controls are built next, and reset_params comes last because it writes through
// the slider, list and edit pointers that build_controls sets.
LauncherDialog::LauncherDialog(QWidget *parent) : QDialog(parent) {
    init_launcher_state(&state_);
    show_message = [this](const QString &caption, const QString &text) {
        QMessageBox::warning(this, caption, text);
    };
    setWindowTitle(QStringLiteral("Halvik Launcher"));
    setWindowIcon(launcher_icon());

    // The font is set on the dialog before any child exists, and the same font is measured below,
    // so control texts and dialog units agree.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);
    // Dialog units: a quarter of the average letter width across, an eighth of the height down.
    QFontMetrics metrics(font);
    int base_x = dialog_base_x(
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
    int base_y = metrics.height();

    auto *menu_bar = new QMenuBar(this);
    QMenu *file = menu_bar->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Open"), this, &LauncherDialog::open_names_file);
    // Quit is wired to the override of accept, so the length check there can keep the window open.
    file->addAction(QStringLiteral("Quit"), this, &LauncherDialog::accept);

    auto *client = new QWidget(this);
    client->setFixedSize(dlu_to_px_x(DIALOG_WIDTH, base_x), dlu_to_px_y(DIALOG_HEIGHT, base_y));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu_bar);
    layout->addWidget(client);
    // The dialog takes exactly the size of the menu bar plus the client area and cannot be
    // resized. Children sit at absolute positions, so a resize would not rearrange them.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    build_controls(client, base_x, base_y);
    reset_params();
}

// Only the C-style fields need freeing by hand; the widgets are children of the dialog, and Qt
// deletes them with it.
LauncherDialog::~LauncherDialog() { free_launcher_state(&state_); }

void LauncherDialog::build_controls(QWidget *client, int base_x, int base_y) {
    auto place = [&](QWidget *w, int x, int y, int cx, int cy) {
        w->setGeometry(dlu_to_px_x(x, base_x), dlu_to_px_y(y, base_y), dlu_to_px_x(cx, base_x),
                       dlu_to_px_y(cy, base_y));
    };
    auto label = [&](const char *text, int x, int y, int cx, Qt::Alignment align) {
        auto *l = new QLabel(QString::fromUtf8(text), client);
        l->setAlignment(align | Qt::AlignVCenter);
        place(l, x, y, cx, 9);
    };
    // A check box flips its field on every click, whatever the control shows.
    auto check = [&](const char *name, const char *text, int x, int y, int cx, int cy,
                     int launcher_state_t::*flag) {
        auto *box = new QCheckBox(QString::fromUtf8(text), client);
        box->setObjectName(QString::fromUtf8(name));
        place(box, x, y, cx, cy);
        connect(box, &QCheckBox::clicked, this, [this, flag] { state_.*flag = !(state_.*flag); });
        assert(flag_count_ < static_cast<int>(std::size(flags_)));
        flags_[flag_count_++] = flag_binding{box, &(state_.*flag)};
    };
    // A drop-down list: the field's own height, and as many rows in the drop list as its
    // designed height holds.
    auto list = [&](const char *name, int launcher_state_t::*field, std::initializer_list<const char *> items,
                    int x, int y, int cx, int drop_cy) {
        auto *combo = new QComboBox(client);
        combo->setObjectName(QString::fromUtf8(name));
        for (const char *item : items) combo->addItem(QString::fromUtf8(item));
        int height = combo->sizeHint().height();
        combo->setGeometry(dlu_to_px_x(x, base_x), dlu_to_px_y(y, base_y), dlu_to_px_x(cx, base_x), height);
        int rows = (dlu_to_px_y(drop_cy, base_y) - height) / base_y;
        combo->setMaxVisibleItems(rows > 1 ? rows : 1);
        connect(combo, &QComboBox::activated, this, &LauncherDialog::store_lists);
        assert(list_count_ < static_cast<int>(std::size(lists_)));
        lists_[list_count_++] = list_binding{combo, &(state_.*field)};
    };
    auto slider = [&](const char *name, int x, int y, int cx, int cy) {
        auto *s = new QSlider(Qt::Horizontal, client);
        s->setObjectName(QString::fromUtf8(name));
        s->setRange(SLIDER_MIN, SLIDER_MAX);
        s->setTickPosition(QSlider::TicksBelow);  // a tick at each end
        s->setTickInterval(SLIDER_MAX - SLIDER_MIN);
        place(s, x, y, cx, cy);
        return s;
    };
    auto button = [&](const char *text, int x, int y, void (LauncherDialog::*handler)()) {
        auto *b = new QPushButton(QString::fromUtf8(text), client);
        b->setAutoDefault(false);
        place(b, x, y, 66, 18);
        connect(b, &QPushButton::clicked, this, handler);
    };

    // The dialog's tests find the controls by these texts, spellings ("'n' exit", "kesso's")
    // included, so they stay as they are.
    check("mip", "MIP", 11, 10, 29, 10, &launcher_state_t::mip);
    check("noisy", "Noisy Data", 11, 22, 51, 10, &launcher_state_t::noisy);
    check("print_names", "Print names 'n' exit", 11, 34, 74, 10, &launcher_state_t::print_names);
    check("print_grammar", "Print grammar 'n' exit", 11, 46, 80, 10, &launcher_state_t::print_grammar);
    check("random_seed", "Init random Seed", 11, 58, 69, 10, &launcher_state_t::random_seed);
    check("reorder", "Reorder Rules", 11, 70, 61, 10, &launcher_state_t::reorder);
    check("attribute_comparison", "Allow \" X op Y \" rules", 11, 82, 83, 10,
          &launcher_state_t::attribute_comparison);
    check("kesso_entropy", "Use kesso's entropy", 11, 94, 76, 10, &launcher_state_t::kesso_entropy);

    list("optimisation", &launcher_state_t::optimisation_choice,
         {"Optimization passes: 0", "Optimization passes: 1", "Optimization passes: 2",
          "Optimization passes: 3", "Optimization passes: 4", "Optimization passes: 5",
          "Optimization passes: 10", "Optimization passes: 20", "Optimization passes: 30"},
         148, 10, 91, 118);
    list("trace", &launcher_state_t::trace_choice,
         {"Trace level: 0", "Trace level: 1", "Trace level: 2", "Trace level: 3"}, 148, 33, 91, 118);
    list("cross_validation", &launcher_state_t::cross_validation_choice,
         {"No cross validation", "Leave One Out", "2-fold", "3-fold", "4-fold", "5-fold", "6-fold", "7-fold",
          "8-fold", "9-fold", "10-fold"},
         267, 10, 95, 118);
    // Fixed texts: the double blanks of "-freq" and "mdl" stay.
    list("class_order", &launcher_state_t::class_order_choice,
         {"Class ordering: GIVEN", "Class ordering: +freq", "Class ordering:  -freq", "Class ordering:  mdl",
          "Class ordering: Entropic"},
         267, 31, 95, 118);
    list("boost", &launcher_state_t::boost_choice,
         {"BOOSTING: NONE", "BOOSTING: 1", "BOOSTING: 2", "BOOSTING: 3", "BOOSTING: 4", "BOOSTING: 5",
          "BOOSTING: 10", "BOOSTING: 20", "BOOSTING: 30"},
         267, 52, 95, 118);
    list("min_coverage", &launcher_state_t::min_coverage_choice,
         {"Rule min coverage: 0", "Rule min coverage: 1", "Rule min coverage: 2", "Rule min coverage: 3",
          "Rule min coverage: 4", "Rule min coverage: 5", "Rule min coverage: 10", "Rule min coverage: 20",
          "Rule min coverage: 30"},
         267, 73, 95, 118);
    list("improve", &launcher_state_t::improve_choice,
         {"Improve Both", "Improve numerics", "Improve Symbolic", "No improve"}, 267, 94, 95, 49);

    // Captions above the sliders, end labels under their two ends.
    label("Simplify hypotheses", 151, 60, 76, Qt::AlignHCenter);
    simplify_ = slider("simplify", 151, 70, 76, 15);
    label("less (=0)", 151, 86, 38, Qt::AlignLeft);
    label("more (=2)", 189, 86, 38, Qt::AlignRight);
    label("Hazard", 272, 111, 76, Qt::AlignHCenter);
    hazard_ = slider("hazard", 272, 121, 76, 15);
    label("0%", 272, 137, 38, Qt::AlignLeft);
    label("100%", 310, 137, 38, Qt::AlignRight);

    // Fixed text: the French caption keeps its spelling and its blank before the colon.
    label("Paramètres supplementaires :", 73, 108, 161, Qt::AlignLeft);
    extra_ = new QLineEdit(client);
    extra_->setObjectName(QStringLiteral("extra_parameters"));
    place(extra_, 73, 118, 161, 12);
    connect(extra_, &QLineEdit::textChanged, this, [this](const QString &text) {
        set_state_text(&state_.extra_parameters, text.toUtf8().constData());
    });

    button("Run Halvik !!!", 13, 138, &LauncherDialog::run_learner);
    button("Reset params", 93, 138, &LauncherDialog::reset_params);
    button("Clear Text", 171, 138, &LauncherDialog::clear_text);

    // Which names file a run will read, beside the buttons; the whole path in its tool tip.
    stem_label_ = new QLabel(client);
    stem_label_->setObjectName(QStringLiteral("chosen_stem"));
    stem_label_->setWordWrap(true);
    stem_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(stem_label_, 243, 138, 118, 18);
    show_stem();

    transcript_ = new QPlainTextEdit(client);
    transcript_->setObjectName(QStringLiteral("transcript"));
    transcript_->setReadOnly(true);
    // The learner's summary and listings line up in columns: a fixed-width font keeps them so.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    transcript_->setFont(fixed);
    place(transcript_, 5, 161, 356, 168);
}

void LauncherDialog::show_stem() {
    QString path = QFile::decodeName(QByteArray(state_.file_stem));
    if (path.isEmpty()) {
        stem_label_->setText(QStringLiteral("No names file yet: File > Open"));
        stem_label_->setToolTip(QString());
        return;
    }
    stem_label_->setText("Names file: " + QFileInfo(path).fileName());
    stem_label_->setToolTip(path);
}

void LauncherDialog::set_file_stem(const QString &path) { set_file_stem_bytes(QFile::encodeName(path)); }

void LauncherDialog::set_file_stem_bytes(const QByteArray &path) {
    set_state_text(&state_.file_stem, path.constData());
    show_stem();
}

// The bytes are captured by value, since the caller's array may be gone when the timer fires.
// Passing the dialog as context drops the call if the dialog is destroyed first.
void LauncherDialog::run_when_shown(const QByteArray &path) {
    QTimer::singleShot(0, this, [this, path] {
        set_file_stem_bytes(path);
        run_learner();
    });
}

void LauncherDialog::open_names_file() {
    QFileDialog chooser(this);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    // A name typed without a suffix gets this one.
    chooser.setDefaultSuffix(QStringLiteral("names"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    // The absolute path keeps the choice independent of later changes of the working directory.
    // Choosing a file only stores it; nothing runs yet.
    set_file_stem(QFileInfo(chooser.selectedFiles().first()).absoluteFilePath());
}

// Every list with a selection stores its index, whichever list changed.
void LauncherDialog::store_lists() {
    // An index of -1 means no selection; the field then keeps its old value, and list_value, which
    // asserts a non-negative index, is never handed -1 from here.
    for (int i = 0; i < list_count_; i++)
        if (lists_[i].combo->currentIndex() != -1) *lists_[i].field = lists_[i].combo->currentIndex();
}

// Fields are completed from the sliders, the learner is launched, any failure becomes a message,
// and the controls are refreshed whether or not the launch succeeded.
void LauncherDialog::run_learner() {
    // The sliders are read at this moment; no handler follows them.
    state_.simplify_value =
        simplify_from_slider(simplify_->value(), simplify_->minimum(), simplify_->maximum());
    state_.hazard_percent = hazard_from_slider(hazard_->value(), hazard_->minimum(), hazard_->maximum());
    // Override cursors form a stack, so each set needs its restore. No return may be added between
    // the two, and the restore comes before the message box so that the box has a normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    launch_outcome_t outcome = launch_run(&state_);
    QApplication::restoreOverrideCursor();
    // Paths are bytes in the file system's encoding; the reason comes in the locale's.
    QString path = outcome.path != nullptr ? QFile::decodeName(outcome.path) : QString();
    QString learner = QString::fromUtf8(LEARNER_NAME);
    QString text;
    if (outcome.status == RUN_NO_OUTPUT)
        text = "Unable to open file \"" + path + "\"";
    else if (outcome.status == RUN_NOT_FOUND)
        text = outcome.path != nullptr ? "Unable to find " + learner + " in \"" + path + "\" or on PATH"
                                       : "Unable to find " + learner + " on PATH";
    else if (outcome.status == RUN_NOT_STARTED)
        text = "Unable to start " + learner + " (\"" + path +
               "\"): " + QString::fromLocal8Bit(std::strerror(outcome.error));
    // The path and the error text have been copied into QStrings by now, so the outcome can go. A
    // status without a branch above leaves text empty and shows no message.
    free_launch_outcome(&outcome);
    if (!text.isEmpty()) show_message(QApplication::applicationDisplayName(), text);
    refresh_controls();
}

void LauncherDialog::reset_params() {
    reset_launcher_state(&state_);
    // The sliders are set here because refresh_controls leaves them out. On the range 0 to 100 the
    // simplify slider lands on 25, which maps back to the 0.5 that reset_launcher_state stores.
    simplify_->setValue(simplify_slider_default(simplify_->minimum(), simplify_->maximum()));
    hazard_->setValue(hazard_slider_default(hazard_->minimum(), hazard_->maximum()));
    refresh_controls();
}

void LauncherDialog::clear_text() {
    text_clear(&state_.output_text);
    refresh_controls();
}

void LauncherDialog::accept() {
    // The fields already hold what the controls show: every control stores on change.
    int limit = quit_length_problem(&state_);
    // The exceeded limit also tells which text is too long, and the focus goes to that control.
    // This works only while the two limits differ.
    if (limit != 0) {
        show_message(QApplication::applicationDisplayName(),
                     QString::asprintf("Please enter no more than %d characters.", limit));
        (limit == OUTPUT_TEXT_LIMIT ? static_cast<QWidget *>(transcript_) : extra_)->setFocus();
        return;
    }
    QDialog::accept();
}

// Data flows one way here, from the fields to the controls, so any code that changes state_
// directly must call this for the window to follow.
void LauncherDialog::refresh_controls() {
    for (int i = 0; i < flag_count_; i++) flags_[i].box->setChecked(*flags_[i].field != 0);
    for (int i = 0; i < list_count_; i++) lists_[i].combo->setCurrentIndex(*lists_[i].field);
    {
        // Writing the edit would echo back through its change handler: same text, no need.
        const QSignalBlocker quiet(extra_);
        // Setting the limit before the text makes it apply to this very text. If the edit cuts a
        // longer one, the blocked signal leaves the full text in the field, where the check on
        // quitting still measures it.
        extra_->setMaxLength(EXTRA_PARAMETERS_LIMIT);
        extra_->setText(QString::fromUtf8(state_.extra_parameters));
    }
    // The whole document is replaced on each refresh, and as plain text, so markup in the
    // learner's output is shown literally.
    transcript_->setPlainText(QString::fromUtf8(text_chars(&state_.output_text)));
}

// A rule list on a slate: three condition bars, the last leading to a round default class.
static QPixmap icon_pixmap(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so it is cleared first; otherwise the corners outside
    // the rounded slate would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 16 by 16 grid and scaled by u. At size 32, u is 2 and the first
    // bar becomes 16 by 4 pixels at (6, 7).
    double u = size / 16.0;
    QPainterPath slate;
    slate.addRoundedRect(QRectF(0.5 * u, 0.5 * u, 15 * u, 15 * u), 3 * u, 3 * u);
    p.fillPath(slate, QColor(0x1f, 0x5f, 0x5b));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xf0, 0xe6));
    p.drawRoundedRect(QRectF(3 * u, 3.5 * u, 8 * u, 2 * u), u, u);
    p.drawRoundedRect(QRectF(3 * u, 7 * u, 6 * u, 2 * u), u, u);
    p.drawRoundedRect(QRectF(3 * u, 10.5 * u, 4 * u, 2 * u), u, u);
    p.setBrush(QColor(0xf0, 0xa2, 0x2e));
    // The circle is centred at height 11.5, the middle of the last bar, which spans 10.5 to 12.5.
    p.drawEllipse(QRectF(9.5 * u, 9.5 * u, 4 * u, 4 * u));
    return pixmap;
}

QIcon launcher_icon() {
    QIcon icon;
    // Each size is drawn afresh rather than scaled from one bitmap, so edges stay sharp at the
    // sizes listed.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(icon_pixmap(size));
    return icon;
}
