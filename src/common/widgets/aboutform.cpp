/*
 * Fills one dialog from an AboutOptions record, so that the two programs differ in data and not in
 * code. The constructor applies flags, size and places, writes the texts and then calls fitTexts,
 * which measures and so needs both in position. A showing passes through showEvent to FormShow,
 * which writes the version text if asked and moves the box against its owner. Clicks on the link
 * and the envelope end in openUrl.
 */
#include "common/widgets/aboutform.h"

#include "common/widgets/envelope.h"
#include "common/widgets/urlopener.h"
#include "ui_aboutform.h"

#include <QLabel>

#include <algorithm>

namespace ruvo::widgets {

namespace {
// The maker's site and support addresses are placeholders until the real ones are known.
const QString kWebAddress = QStringLiteral("http://www.varnok.example");
} // namespace

AboutOptions AboutOptions::setbench()
{
    AboutOptions o;
    o.title = QStringLiteral("Ruvo-TCP controller");
    o.versionText = QStringLiteral("Version 3.09 (06/03/2013)");
    o.copyright = QStringLiteral("Copyright (C) Varnok");
    o.rights = QStringLiteral("All rights reserved");
    o.webAddress = kWebAddress;
    o.mailAddress = QStringLiteral("support-ruvo@varnok.example");
    o.clientSize = QSize(169, 135);
    o.minimiseButton = true;
    o.versionOnShow = true;
    o.offsetFromOwner = QPoint(50, 50);
    return o;
}

AboutOptions AboutOptions::reflasher()
{
    AboutOptions o;
    o.title = QStringLiteral("Varnok firmware upgrader");
    o.versionText = QStringLiteral("Version 2.14 (15.03.16)");
    o.copyright = QStringLiteral("Copyright (C) Varnok");
    o.webAddress = kWebAddress;
    o.mailAddress = QStringLiteral("support-firmware@varnok.example");
    o.clientSize = QSize(192, 115);
    o.stayOnTop = true;
    // The x of the three centred labels is only a starting value, since fitTexts centres them
    // anew: LabelVersion, 131 wide, lands at (192 - 131) / 2 = 30 and not at 38 when its text fits
    // and the box keeps its width.
    o.places = {
        { QStringLiteral("LabelTitre"), QRect(6, 8, 179, 16) },
        { QStringLiteral("LabelVersion"), QRect(38, 32, 131, 13) },
        { QStringLiteral("LabelCopyright"), QRect(29, 53, 134, 13) },
        { QStringLiteral("MailImage"), QRect(134, 72, 33, 33) },
        { QStringLiteral("HttpLabel"), QRect(24, 88, 102, 13) },
    };
    return o;
}

TAboutForm::TAboutForm(AboutOptions options, QWidget* owner)
    : QDialog(nullptr)
    , ui(std::make_unique<Ui::TAboutForm>())
    , options_(std::move(options))
    , owner_(owner)
{
    ui->setupUi(this);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (options_.minimiseButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (options_.stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setFixedSize(options_.clientSize);

    // Keys are the object names in the form. A name that is not found is passed over, and an empty
    // map leaves the form's own layout.
    for (auto it = options_.places.cbegin(); it != options_.places.cend(); ++it)
        if (auto* w = findChild<QWidget*>(it.key()))
            w->setGeometry(it.value());

    ui->LabelTitre->setText(options_.title);
    ui->LabelCopyright->setText(options_.copyright);
    ui->Label1->setText(options_.rights);
    ui->Label1->setVisible(!options_.rights.isEmpty());
    ui->HttpLabel->setText(options_.webAddress);
    ui->MailImage->setPixmap(envelopePixmap(32));

    fitTexts();

    connect(ui->HttpLabel, &ClickLabel::clicked, this, &TAboutForm::HttpLabelClick);
    connect(ui->MailImage, &ClickLabel::clicked, this, &TAboutForm::MailImageClick);
}

// Defined here because the header only forward-declares Ui::TAboutForm, and unique_ptr needs the
// complete type to delete it.
TAboutForm::~TAboutForm() = default;

// The places are made for a narrow font: a text that needs more room than its
// label has gets it, and the box grows when the texts need more than its width.
void TAboutForm::fitTexts()
{
    ui->LabelVersion->setText(options_.versionText); // measured with the longest text it will show
    int width = options_.clientSize.width();
    const int margin = 4;
    for (QLabel* centred : { ui->LabelTitre, ui->LabelVersion, ui->LabelCopyright, ui->Label1 })
        width = std::max(width, centred->sizeHint().width() + 2 * margin);
    QRect http = ui->HttpLabel->geometry();
    http.setWidth(std::max(http.width(), ui->HttpLabel->sizeHint().width()));
    ui->HttpLabel->setGeometry(http);
    QRect mail = ui->MailImage->geometry();
    // In the reflasher's box the link starts at 24. If its text needs 140 pixels it ends at 163,
    // the envelope moves from 134 to 167 and, being 33 wide, ends at 199, so the box must be at
    // least 200 wide.
    if (mail.left() < http.right() + margin)
        mail.moveLeft(http.right() + margin);
    ui->MailImage->setGeometry(mail);
    width = std::max(width, mail.right() + 1);
    // A second pass over the same labels, because they can be centred only once the final width is
    // known.
    for (QLabel* centred : { ui->LabelTitre, ui->LabelVersion, ui->LabelCopyright, ui->Label1 }) {
        QRect r = centred->geometry();
        const int w = std::max(r.width(), centred->sizeHint().width());
        centred->setGeometry((width - w) / 2, r.y(), w, std::max(r.height(), centred->sizeHint().height()));
    }
    setFixedSize(width, options_.clientSize.height());
    // Empty until the first showing; the width worked out above already allows for the text.
    if (options_.versionOnShow)
        ui->LabelVersion->clear();
}

void TAboutForm::showAbout()
{
    // On a box that is already visible show() sends no show event, so the box stays where the user
    // moved it and only comes forward.
    show();
    raise();
    activateWindow();
}

void TAboutForm::showEvent(QShowEvent* event)
{
    // Goes first because QDialog::showEvent places a dialog that has not been moved yet; the move
    // made here keeps it from doing so.
    FormShow();
    QDialog::showEvent(event);
}

void TAboutForm::FormShow()
{
    if (options_.versionOnShow)
        ui->LabelVersion->setText(options_.versionText);
    if (!owner_)
        return;
    if (options_.offsetFromOwner) {
        // An owner at (100, 80) puts the box of setbench at (150, 130).
        move(owner_->pos() + *options_.offsetFromOwner);
    } else {
        const QRect frame = owner_->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

void TAboutForm::HttpLabelClick()
{
    openUrl(QUrl(options_.webAddress));
}

void TAboutForm::MailImageClick()
{
    openUrl(QUrl(QStringLiteral("mailto:") + options_.mailAddress));
}

} // namespace ruvo::widgets
