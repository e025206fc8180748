// dialog.h -- the "Halvik Launcher" dialog: controls placed in dialog units, one handler per
// command, and the fields they store into (a launcher_state_t, see dialog_state.h).
#pragma once
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <functional>

#include "dialog_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;

class LauncherDialog : public QDialog {
    Q_OBJECT

  public:
    explicit LauncherDialog(QWidget *parent = nullptr);
    ~LauncherDialog() override;

    // Shows a message box; tests replace it to see the message without a modal box.
    std::function<void(const QString &caption, const QString &text)> show_message;

    // The fields, as the handlers left them.
    const launcher_state_t *state() const { return &state_; }
    // What "Open" does once a file is chosen (the file dialog is skipped): the path is stored
    // in the file system's encoding, the bytes the learner opens.
    void set_file_stem(const QString &path);
    // The same from the path's own bytes, kept as they are: a name that is not valid in the
    // file system's encoding (a Latin-1 name among UTF-8 ones) has no QString that gives its
    // bytes back.
    void set_file_stem_bytes(const QByteArray &path);
    // --run-stem: once the event loop runs, stores path's bytes as the stem and runs the
    // learner, as if "Run Halvik !!!" were pressed.
    void run_when_shown(const QByteArray &path);

  public slots:
    void open_names_file();  // "Open"
    void run_learner();      // "Run Halvik !!!"
    void reset_params();     // "Reset params"
    void clear_text();       // "Clear Text"
    void accept() override;  // "Quit": refuses to close while a text is over its limit

  private:
    void build_controls(QWidget *client, int base_x, int base_y);
    void store_lists();
    void refresh_controls();
    void show_stem();  // the chosen names file, or what to do while there is none

    // A control and the field it stores into; the refresh writes the field back.
    struct flag_binding {
        QCheckBox *box;
        int *field;
    };
    struct list_binding {
        QComboBox *combo;
        int *field;
    };

    launcher_state_t state_;
    flag_binding flags_[8] = {};  // the check boxes, in table order
    int flag_count_ = 0;
    list_binding lists_[7] = {};  // the drop-down lists
    int list_count_ = 0;
    QPlainTextEdit *transcript_;
    QSlider *simplify_;
    QSlider *hazard_;
    QLineEdit *extra_;
    QLabel *stem_label_;
};

// The launcher's own icon, drawn at start-up.
QIcon launcher_icon();
