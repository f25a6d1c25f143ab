#pragma once
// The About box of both programs: title, version, copyright, a link to the
// maker's web site and an envelope that starts a new e-mail to support.
// Created once with its program's texts; closing only hides it.
#include <QDialog>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class TAboutForm;
}

namespace ruvo::widgets {

struct AboutOptions {
    QString title;
    QString versionText;
    QString copyright;
    QString rights; // completes the copyright line; empty hides it
    QString webAddress;
    QString mailAddress;
    QSize clientSize;
    bool stayOnTop = false;
    bool minimiseButton = false;
    // Set the version text at each showing (otherwise once, at creation).
    bool versionOnShow = false;
    // Where a showing puts the box: this offset from the owner's top-left
    // corner, or centred on the owner when nothing.
    std::optional<QPoint> offsetFromOwner;
    // Control name -> place inside the box, for a program whose box is laid out differently.
    QMap<QString, QRect> places;

    static AboutOptions setbench();
    static AboutOptions reflasher();
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // `owner` is the main window the box is placed against; it is not the Qt
    // parent, so that the box keeps its own place in the window list.
    TAboutForm(AboutOptions options, QWidget* owner);
    ~TAboutForm() override;

    const AboutOptions& options() const { return options_; }
    // Makes the box visible, placed and in front; a second call brings the same box forward.
    void showAbout();

    void HttpLabelClick();
    void MailImageClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void fitTexts();

    std::unique_ptr<Ui::TAboutForm> ui;
    AboutOptions options_;
    QWidget* owner_;
};

} // namespace ruvo::widgets
