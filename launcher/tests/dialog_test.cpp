// dialog_test.cpp -- the launcher dialog driven through its controls, with a fake learner found
// first by the lookup. Runs on the offscreen platform.
#include "dialog.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "dialog_units.h"
#include "runner.h"

class DialogTest : public QObject {
    Q_OBJECT

    struct message {
        QString caption, text;
    };

    LauncherDialog *dialog = nullptr;
    QList<message> messages;
    // Variables a test may change, put back after each test.
    static constexpr const char *Saved_variables[] = {"TMPDIR", "PATH"};
    QList<QByteArray> saved_values;

    template <class T>
    T *child(const char *name) {
        T *w = dialog->findChild<T *>(QString::fromUtf8(name));
        if (w == nullptr) qFatal("no control %s", name);
        return w;
    }
    QPushButton *button(const char *text) {
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QString::fromUtf8(text)) return b;
        qFatal("no button %s", text);
    }
    QAction *menu_action(const char *text) {
        for (QAction *a : dialog->findChildren<QMenuBar *>().first()->actions())
            if (a->menu() != nullptr)
                for (QAction *item : a->menu()->actions())
                    if (item->text() == QString::fromUtf8(text)) return item;
        qFatal("no menu item %s", text);
    }
    QString transcript() { return child<QPlainTextEdit>("transcript")->toPlainText(); }
    static QStringList items(QComboBox *combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); i++) list << combo->itemText(i);
        return list;
    }
    // Picks item i the way a user does with the keyboard on a closed list.
    static void choose(QComboBox *combo, int i) {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int k = 0; k < i; k++) QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentIndex(), i);
    }

  private slots:
    void init() {
        saved_values.clear();
        for (const char *name : Saved_variables) saved_values << qgetenv(name);
        Learner_folder = FAKE_LEARNER_FOLDER;
        dialog = new LauncherDialog;
        messages.clear();
        dialog->show_message = [this](const QString &caption, const QString &text) {
            messages.append({caption, text});
        };
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }
    void cleanup() {
        delete dialog;
        dialog = nullptr;
        Learner_folder = nullptr;
        for (int i = 0; i < saved_values.size(); i++)
            if (saved_values[i].isNull())
                qunsetenv(Saved_variables[i]);
            else
                qputenv(Saved_variables[i], saved_values[i]);
    }

    void controls_are_those_designed() {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Halvik Launcher"));
        QVERIFY(!dialog->windowIcon().isNull());
        QCOMPARE(dialog->findChildren<QMenuBar *>().first()->actions().first()->text(),
                 QStringLiteral("File"));
        QVERIFY(menu_action("Open") != nullptr && menu_action("Quit") != nullptr);

        const QStringList boxes = {"MIP",
                                   "Noisy Data",
                                   "Print names 'n' exit",
                                   "Print grammar 'n' exit",
                                   "Init random Seed",
                                   "Reorder Rules",
                                   "Allow \" X op Y \" rules",
                                   "Use kesso's entropy"};
        QStringList found;
        for (QCheckBox *b : dialog->findChildren<QCheckBox *>()) found << b->text();
        QCOMPARE(found, boxes);

        QCOMPARE(items(child<QComboBox>("cross_validation")),
                 QStringList({"No cross validation", "Leave One Out", "2-fold", "3-fold", "4-fold", "5-fold",
                              "6-fold", "7-fold", "8-fold", "9-fold", "10-fold"}));
        QCOMPARE(items(child<QComboBox>("class_order")),
                 QStringList({"Class ordering: GIVEN", "Class ordering: +freq", "Class ordering:  -freq",
                              "Class ordering:  mdl", "Class ordering: Entropic"}));
        QCOMPARE(items(child<QComboBox>("improve")),
                 QStringList({"Improve Both", "Improve numerics", "Improve Symbolic", "No improve"}));
        QCOMPARE(items(child<QComboBox>("trace")),
                 QStringList({"Trace level: 0", "Trace level: 1", "Trace level: 2", "Trace level: 3"}));
        const QStringList counts = {"0", "1", "2", "3", "4", "5", "10", "20", "30"};
        QStringList boost, coverage, passes;
        for (const QString &n : counts) {
            boost << (n == "0" ? QStringLiteral("BOOSTING: NONE") : "BOOSTING: " + n);
            coverage << "Rule min coverage: " + n;
            passes << "Optimization passes: " + n;
        }
        QCOMPARE(items(child<QComboBox>("boost")), boost);
        QCOMPARE(items(child<QComboBox>("min_coverage")), coverage);
        QCOMPARE(items(child<QComboBox>("optimisation")), passes);

        QStringList labels;
        for (QLabel *l : dialog->findChildren<QLabel *>()) labels << l->text();
        for (const char *text : {"Simplify hypotheses", "less (=0)", "more (=2)", "Hazard", "0%", "100%",
                                 "Paramètres supplementaires :"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        for (const char *slider : {"simplify", "hazard"}) {
            QCOMPARE(child<QSlider>(slider)->minimum(), 0);
            QCOMPARE(child<QSlider>(slider)->maximum(), 100);
        }
        QVERIFY(button("Run Halvik !!!") && button("Reset params") && button("Clear Text"));

        // Geometry in dialog units of the dialog font: the transcript at 5,161 356x168.
        QFontMetrics m(dialog->font());
        int bx = dialog_base_x(
            m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
        int by = m.height();
        QCOMPARE(child<QPlainTextEdit>("transcript")->geometry(),
                 QRect(dlu_to_px_x(5, bx), dlu_to_px_y(161, by), dlu_to_px_x(356, bx), dlu_to_px_y(168, by)));
        QCOMPARE(button("Reset params")->geometry(),
                 QRect(dlu_to_px_x(93, bx), dlu_to_px_y(138, by), dlu_to_px_x(66, bx), dlu_to_px_y(18, by)));
        QCOMPARE(child<QComboBox>("min_coverage")->geometry().topLeft(),
                 QPoint(dlu_to_px_x(267, bx), dlu_to_px_y(73, by)));
        QCOMPARE(child<QCheckBox>("kesso_entropy")->geometry(),
                 QRect(dlu_to_px_x(11, bx), dlu_to_px_y(94, by), dlu_to_px_x(76, bx), dlu_to_px_y(10, by)));
    }

    void run_shows_arguments_and_accumulates() {
        QTest::mouseClick(child<QCheckBox>("mip"), Qt::LeftButton);
        QTest::mouseClick(child<QCheckBox>("reorder"), Qt::LeftButton);
        choose(child<QComboBox>("optimisation"), 6);
        choose(child<QComboBox>("cross_validation"), 7);
        child<QSlider>("simplify")->setValue(100);
        child<QSlider>("hazard")->setValue(30);
        QTest::keyClicks(child<QLineEdit>("extra_parameters"), "-v1 \"-gmy gram\"");
        dialog->set_file_stem(QStringLiteral("/data/my orchard.names"));
        QTest::mouseClick(button("Run Halvik !!!"), Qt::LeftButton);

        QVERIFY(messages.isEmpty());
        QStringList lines = transcript().split('\n');
        QCOMPARE(lines[0], QStringLiteral("---------------------- calling Halvik -------------------"));
        QString out = lines[1].section(' ', 1, 1);  // "-o<path>"
        QVERIFY(out.startsWith("-o") && out.endsWith("/halvik.out"));
        QCOMPARE(lines[1], "Halvik " + out +
                               " -r -R -k7 -a+freq -O10 -S2.000000.1 -H30 -ins  -v1 "
                               "\"-gmy gram\" \"/data/my orchard.names\" ");
        QCOMPARE(lines[2], QStringLiteral("---------------------------------------------------------"));
        const QStringList args = {"Halvik",
                                  out,
                                  "-r",
                                  "-R",
                                  "-k7",
                                  "-a+freq",
                                  "-O10",
                                  "-S2.000000.1",
                                  "-H30",
                                  "-ins",
                                  "-v1",
                                  "-gmy gram",
                                  "/data/my orchard.names"};
        for (int i = 0; i < args.size(); i++)
            QCOMPARE(lines[3 + i], QString("arg %1: <%2> ").arg(i).arg(args[i]));

        // Flags flip back, a list changes, and the second run follows the first.
        QTest::mouseClick(child<QCheckBox>("mip"), Qt::LeftButton);
        choose(child<QComboBox>("boost"), 8);
        QTest::mouseClick(button("Run Halvik !!!"), Qt::LeftButton);
        QString both = transcript();
        QCOMPARE(both.count("calling Halvik"), 2);
        QVERIFY(both.startsWith(lines.mid(0, 3 + args.size()).join('\n')));
        QString second = both.mid(both.lastIndexOf("---------------------- calling"));
        QVERIFY(second.contains("> \narg 2: <-m> \n"));
        QVERIFY(second.contains("<-B30>"));
        QCOMPARE(dialog->state()->boost_choice, 8);
        QCOMPARE(dialog->state()->optimisation_choice, 6);

        QTest::mouseClick(button("Clear Text"), Qt::LeftButton);
        QCOMPARE(transcript(), QString());
    }

    // Every check box and list, found by what the user reads on it, changes the one argument
    // its field stands for: a control bound to the wrong field shows here. Each case starts
    // from "Reset params", so a control the reset missed shows in the next case.
    void each_control_reaches_its_argument() {
        struct control_case {
            const char *text;  // the check box's text, or the list's first item
            int index;         // the item chosen; -1 for a check box, which is clicked
            const char *want;  // the display line after the -o element
        };
        const control_case cases[] = {
            {"MIP", -1, "-R -a+freq -ins \"\" "},
            {"Noisy Data", -1, "-m -R -c -a+freq -ins \"\" "},
            {"Print names 'n' exit", -1, "-m -R -a+freq -N -ins \"\" "},
            {"Print grammar 'n' exit", -1, "-m -R -a+freq -G -ins \"\" "},
            {"Init random Seed", -1, "-m -a+freq -ins \"\" "},
            {"Reorder Rules", -1, "-m -r -R -a+freq -ins \"\" "},
            {"Allow \" X op Y \" rules", -1, "-m -R -C -a+freq -ins \"\" "},
            {"Use kesso's entropy", -1, "-m -R -y -a+freq -ins \"\" "},
            {"No cross validation", 1, "-m -R -l -a+freq -ins \"\" "},
            {"Class ordering: GIVEN", 4, "-m -R -aentropy -ins \"\" "},
            {"Optimization passes: 0", 8, "-m -R -a+freq -O30 -ins \"\" "},
            {"Trace level: 0", 3, "-m -R -v3 -a+freq -ins \"\" "},
            {"BOOSTING: NONE", 6, "-m -R -a+freq -B10 -ins \"\" "},
            {"Rule min coverage: 0", 7, "-m -R -a+freq -F20 -ins \"\" "},
            {"Improve Both", 2, "-m -R -a+freq -is \"\" "},
        };
        for (const control_case &c : cases) {
            QTest::mouseClick(button("Reset params"), Qt::LeftButton);
            QTest::mouseClick(button("Clear Text"), Qt::LeftButton);
            QString text = QString::fromUtf8(c.text);
            bool found = false;
            if (c.index < 0) {
                for (QCheckBox *b : dialog->findChildren<QCheckBox *>())
                    if (b->text() == text) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        found = true;
                    }
            } else {
                for (QComboBox *combo : dialog->findChildren<QComboBox *>())
                    if (combo->itemText(0) == text) {
                        choose(combo, c.index);
                        found = true;
                    }
            }
            QVERIFY2(found, c.text);
            QTest::mouseClick(button("Run Halvik !!!"), Qt::LeftButton);
            QString line = transcript().split('\n')[1];
            QCOMPARE(line.section(' ', 2), QString::fromUtf8(c.want));
        }
    }

    void missing_output_names_the_file() {
        QTest::keyClicks(child<QLineEdit>("extra_parameters"), "-Zskip");
        QTest::mouseClick(button("Run Halvik !!!"), Qt::LeftButton);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QApplication::applicationDisplayName());
        QString out = transcript().split('\n')[1].section(' ', 1, 1).mid(2);
        QCOMPARE(messages[0].text, "Unable to open file \"" + out + "\"");
        QVERIFY(
            transcript().endsWith(" -Zskip \"\" \n"
                                  "---------------------------------------------------------\n"));
    }

    // A learner that is missing or cannot be started gets a box of its own, naming the learner
    // and why, and no "Unable to open file" box about the output it never wrote.
    void learner_that_cannot_run_is_named() {
        QString base =
            QDir::tempPath() + "/brenmoor_cannot_run_" + QString::number(QCoreApplication::applicationPid());
        QDir(base).removeRecursively();
        QString none = base + "/none", broken = base + "/broken";
        QVERIFY(QDir().mkpath(none) && QDir().mkpath(broken));
        QFile program(broken + "/Halvik");
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("neither a program nor a script\n");  // executable, but nothing can run it
        program.close();
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(none));

        struct cannot_run_case {
            QString folder;  // searched before PATH
            QString text;
        };
        const cannot_run_case cases[] = {
            {none, "Unable to find Halvik in \"" + none + "\" or on PATH"},
            {broken, "Unable to start Halvik (\"" + broken +
                         "/Halvik\"): " + QString::fromLocal8Bit(strerror(ENOEXEC))},
        };
        for (const cannot_run_case &c : cases) {
            QByteArray folder = QFile::encodeName(c.folder);
            Learner_folder = folder.constData();
            messages.clear();
            QTest::mouseClick(button("Run Halvik !!!"), Qt::LeftButton);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].caption, QApplication::applicationDisplayName());
            QCOMPARE(messages[0].text, c.text);
        }
        Learner_folder = nullptr;
    }

    // A relative names path starting with "-" reaches the learner as that file, not as an
    // option: "-oclobber.names" must not move the output onto clobber.names.
    void dash_stem_stays_a_path() {
        QString here =
            QDir::tempPath() + "/brenmoor_dash_test_" + QString::number(QCoreApplication::applicationPid());
        QDir(here).removeRecursively();
        QVERIFY(QDir().mkpath(here));
        QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(here));
        dialog->set_file_stem(QStringLiteral("-oclobber.names"));
        QTest::mouseClick(button("Run Halvik !!!"), Qt::LeftButton);
        QDir::setCurrent(saved);

        QVERIFY(messages.isEmpty());
        QVERIFY(!QFile::exists(here + "/clobber.names"));
        QStringList lines = transcript().split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines[1].endsWith(" -ins \"./-oclobber.names\" "));
        QCOMPARE(lines.last(), QStringLiteral("arg 6: <./-oclobber.names> "));
    }

    // A names path whose bytes are not valid UTF-8 reaches the learner byte for byte, and a
    // temporary folder named so still gives back the learner's output.
    void paths_that_are_not_utf8_keep_their_bytes() {
        const QByteArray stem("/data/caf\xe9 \xff.names");
        QByteArray tmp = QFile::encodeName(QDir::tempPath()) + "/brenmoor_caf\xe9" +
                         QByteArray::number(QCoreApplication::applicationPid());
        mkdir(tmp.constData(), 0700);  // Qt's own calls would make a folder of the decoded name
        struct stat st;
        QVERIFY(stat(tmp.constData(), &st) == 0 && S_ISDIR(st.st_mode));
        qputenv("TMPDIR", tmp);
        dialog->run_when_shown(stem);  // what --run-stem does with the command line's bytes
        QTRY_VERIFY(!transcript().isEmpty());

        QVERIFY(messages.isEmpty());
        QCOMPARE(QByteArray(dialog->state()->file_stem), stem);
        // The transcript control shows the text decoded; the fields keep the learner's bytes.
        QByteArray output(text_chars(&dialog->state()->output_text));
        QVERIFY(output.contains("arg 6: <" + stem + "> \n"));
        QVERIFY(output.contains("arg 1: <-o" + tmp + "/brenmoor-"));

        // A name Qt holds as text is stored in the file system's encoding.
        dialog->set_file_stem(QStringLiteral("/data/caf\u00e9.names"));
        QCOMPARE(QByteArray(dialog->state()->file_stem), QByteArray("/data/caf\xc3\xa9.names"));
    }

    void reset_params_restores_defaults() {
        QTest::mouseClick(child<QCheckBox>("noisy"), Qt::LeftButton);
        QTest::mouseClick(child<QCheckBox>("kesso_entropy"), Qt::LeftButton);
        choose(child<QComboBox>("improve"), 3);
        choose(child<QComboBox>("trace"), 2);
        child<QSlider>("simplify")->setValue(90);
        child<QSlider>("hazard")->setValue(60);
        QTest::keyClicks(child<QLineEdit>("extra_parameters"), "-A2");
        QCOMPARE(dialog->state()->improve_choice, 3);
        QCOMPARE(QString::fromUtf8(dialog->state()->extra_parameters), QStringLiteral("-A2"));

        QTest::mouseClick(button("Reset params"), Qt::LeftButton);
        QVERIFY(child<QCheckBox>("noisy")->isChecked());
        QVERIFY(!child<QCheckBox>("kesso_entropy")->isChecked());
        QVERIFY(child<QCheckBox>("mip")->isChecked());
        QCOMPARE(child<QComboBox>("improve")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>("trace")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>("class_order")->currentIndex(), 1);
        QCOMPARE(child<QComboBox>("min_coverage")->currentIndex(), 2);
        QCOMPARE(child<QComboBox>("optimisation")->currentIndex(), 2);
        QCOMPARE(child<QSlider>("simplify")->value(), 25);
        QCOMPARE(child<QSlider>("hazard")->value(), 0);
        QCOMPARE(child<QLineEdit>("extra_parameters")->text(), QString());
        QCOMPARE(child<QLineEdit>("extra_parameters")->maxLength(), 1000);

        // After a reset the fields and the controls agree: a click flips from the default.
        QTest::mouseClick(child<QCheckBox>("noisy"), Qt::LeftButton);
        QCOMPARE(dialog->state()->noisy, 0);
        QCOMPARE(dialog->state()->kesso_entropy, 0);
    }

    // "Open" adds the default suffix to a name typed without one and stores the full path.
    void open_takes_a_names_file() {
        QString folder =
            QDir::tempPath() + "/brenmoor_open_test_" + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(folder);
        QFile names(folder + "/orchard.names");
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.close();
        QString suffix;
        bool accept_queued = false;  // an accept is on its way to the chooser
        int attempts = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
                // A loaded machine may poll again before the queued accept runs, and a chooser
                // that has not listed its folder yet may refuse the name once: try again a few
                // times, then give up rather than hang (a busy machine needs more of them).
                if (accept_queued) return;
                if (attempts++ >= 10) {
                    chooser->reject();
                    return;
                }
                suffix = chooser->defaultSuffix();
                chooser->setDirectory(folder);
                chooser->selectFile(folder + QStringLiteral("/orchard"));
                accept_queued = true;
                // Queued, so that this handler is free to answer any box the dialog raises.
                QPointer<QFileDialog> target = chooser;
                QMetaObject::invokeMethod(
                    chooser,
                    [target, &accept_queued] {
                        accept_queued = false;
                        if (target) static_cast<QDialog *>(target.data())->accept();
                    },
                    Qt::QueuedConnection);
            } else if (auto *complaint = qobject_cast<QDialog *>(modal)) {
                complaint->done(QDialog::Rejected);  // a box about the name
            }
        });
        poll.start(10);
        // The offscreen chooser now and then refuses a name it lists, for the whole of its life;
        // a new chooser takes it.
        for (int opened = 0; opened < 30 && dialog->state()->file_stem[0] == '\0'; opened++) {
            attempts = 0;
            menu_action("Open")->trigger();
        }
        poll.stop();
        QCOMPARE(suffix, QStringLiteral("names"));
        QCOMPARE(QString::fromUtf8(dialog->state()->file_stem), folder + "/orchard.names");
        // The dialog shows which file a run will read.
        QCOMPARE(child<QLabel>("chosen_stem")->text(), QStringLiteral("Names file: orchard.names"));
        QCOMPARE(child<QLabel>("chosen_stem")->toolTip(), folder + "/orchard.names");
    }

    // Before a file is chosen the dialog says how to choose one; --run-stem shows its path too.
    // The transcript's font has a fixed width, so that the summary's columns line up.
    void stem_shown_and_transcript_fixed_width() {
        QCOMPARE(child<QLabel>("chosen_stem")->text(), QStringLiteral("No names file yet: File > Open"));
        dialog->set_file_stem_bytes(QByteArray("examples/molecules/molecules.names"));
        QCOMPARE(child<QLabel>("chosen_stem")->text(), QStringLiteral("Names file: molecules.names"));
        QFont font = child<QPlainTextEdit>("transcript")->font();
        QVERIFY(font.fixedPitch());
        QCOMPARE(font.styleHint(), QFont::Monospace);
        QFontMetrics m(font);
        QCOMPARE(m.horizontalAdvance(QStringLiteral("iiiiiiiiii")), m.horizontalAdvance(QStringLiteral("MMMMMMMMMM")));
    }

    void quit_refuses_an_overlong_transcript() {
        QTest::keyClicks(child<QLineEdit>("extra_parameters"), "-Zlong");
        QTest::mouseClick(button("Run Halvik !!!"), Qt::LeftButton);
        QVERIFY(transcript().size() > 60000);
        menu_action("Quit")->trigger();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Please enter no more than 60000 characters."));
        QVERIFY(dialog->isVisible());

        QTest::mouseClick(button("Clear Text"), Qt::LeftButton);
        menu_action("Quit")->trigger();
        QCOMPARE(messages.size(), 1);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
