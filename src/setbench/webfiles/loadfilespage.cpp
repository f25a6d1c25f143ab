/*
 * Connects the web files form to the WebFilesPage model. The file buttons change or save the
 * model's list and show the outcome. Whatever concerns a load, be it a click, a read, a timeout or
 * a lost connection, makes the model return a WebFilesAction, which apply() carries out on the
 * connection, the timer and the widgets. Whether a load runs is decided by the model; the page
 * remembers what it showed last in order to notice the end of a load.
 */
#include "setbench/webfiles/loadfilespage.h"

#include "common/start/remembered.h"
#include "ui_loadfilespage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>

namespace ruvo::setbench {

const char* const LoadFilesPage::kOpenFilter
    = "WWW files (*.html,*.jpeg,*.gif,*.class,*.jar) (*.html *.htm *.jpeg *.jpg *.gif *.class *.jar);;All files (*)";
const char* const LoadFilesPage::kWebFilter = "Web files (*.web);;All files (*)";
const char* const LoadFilesPage::kIncFilter = "Inc files (*.inc);;All files (*)";

namespace {

QStringList openWithDialog(QWidget* parent, const QString& dir, const QString& filter)
{
    // The first filter is the one selected.
    return QFileDialog::getOpenFileNames(parent, QString(), dir, filter);
}

QString saveWithDialog(QWidget* parent, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, QString(), dir, filter);
}

// The model takes paths as plain bytes, and encodeName() gives them in the encoding the system
// uses for file names, which need not be UTF-8.
std::string localPath(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

LoadFilesPage::LoadFilesPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::LoadFilesPage>())
    , openFiles_(openWithDialog)
    , saveFile_(saveWithDialog)
{
    ui->setupUi(this);
    // Although hidden, the box stays in use: setModuleType() sets it and its toggled signal passes
    // the value to the model.
    ui->CBFat24->setVisible(false);
    ui->BSaveInc->setVisible(false);
    // One start gives at most one timeout; apply() starts it again when the model asks for it.
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(WebFilesPage::kAnswerTimeoutMs);
    connect(&answerTimer_, &QTimer::timeout, this, [this] { apply(model_.answerTimedOut()); });

    connect(ui->BAddFile, &QPushButton::clicked, this, &LoadFilesPage::BAddFileClick);
    connect(ui->BRemoveFile, &QPushButton::clicked, this, &LoadFilesPage::BRemoveFileClick);
    connect(ui->BClearFilesList, &QPushButton::clicked, this, &LoadFilesPage::BClearFilesListClick);
    connect(ui->BLoadFiles, &QPushButton::clicked, this, &LoadFilesPage::BLoadFilesClick);
    connect(ui->WebFileB, &QPushButton::clicked, this, &LoadFilesPage::WebFileBClick);
    connect(ui->BSaveInc, &QPushButton::clicked, this, &LoadFilesPage::BSaveIncClick);
    connect(ui->CBFat24, &QCheckBox::toggled, this, [this](bool on) { model_.setFat24(on); });
    // Brings the list and the buttons in line with the model's first state.
    showState();
}

LoadFilesPage::~LoadFilesPage() = default;

void LoadFilesPage::setModuleType(std::uint32_t type) { ui->CBFat24->setChecked(WebFilesPage::isFat24Type(type)); }

// Rebuilds the whole list in the model's order, so that a row number is also the index of the
// file, as BRemoveFileClick() needs. The selection is lost in doing so.
void LoadFilesPage::showList()
{
    ui->LBFiles->clear();
    for (const auto& item : model_.itemTexts())
        ui->LBFiles->addItem(QString::fromLocal8Bit(item.data(), static_cast<qsizetype>(item.size())));
    ui->LTotalFilesLength->setText(QString::fromStdString(model_.totalLengthText()));
}

bool LoadFilesPage::showState()
{
    const bool idle = model_.state() == WebFilesState::Idle;
    // Compares the state shown last with the present one, so it must come before showingLoad_ is
    // overwritten. Only the step from loading to idle gives true; a further call while idle gives
    // false.
    const bool ended = showingLoad_ && idle;
    showingLoad_ = !idle;
    // Hiding the list uncovers "Loading..." and the progress bar.
    ui->LBFiles->setVisible(idle);
    for (QWidget* b : { static_cast<QWidget*>(ui->BAddFile), static_cast<QWidget*>(ui->BRemoveFile),
             static_cast<QWidget*>(ui->BClearFilesList), static_cast<QWidget*>(ui->BLoadFiles),
             static_cast<QWidget*>(ui->WebFileB) })
        b->setEnabled(idle);
    return ended;
}

void LoadFilesPage::showBox(const std::optional<PageBox>& box)
{
    if (box)
        showPageBox(box_, this, QString::fromStdString(box->text), QString::fromStdString(box->caption), PageIcon::None);
}

QString LoadFilesPage::startFolder(const QString& key, const QString& fallback) const
{
    // Without a program name nothing is looked up and the fallback is used.
    return folderMemory_.isEmpty() ? fallback : Remembered(folderMemory_).folder(key, fallback);
}

void LoadFilesPage::rememberFolder(const QString& key, const QString& path) const
{
    if (!folderMemory_.isEmpty())
        Remembered(folderMemory_).rememberFolderOf(key, path);
}

void LoadFilesPage::BAddFileClick()
{
    const QStringList chosen
        = openFiles_(this, startFolder(QStringLiteral("folders/webFiles"), QString()), QString::fromLatin1(kOpenFilter));
    // A cancelled dialog returns an empty list, on which front() must not be called; the model
    // then gets no paths and adds nothing.
    if (!chosen.isEmpty())
        rememberFolder(QStringLiteral("folders/webFiles"), chosen.front());
    std::vector<std::string> paths;
    for (const auto& path : chosen)
        paths.push_back(localPath(path));
    const auto outcome = model_.addFiles(paths);
    showList();
    showBox(outcome.box);
}

void LoadFilesPage::BRemoveFileClick()
{
    // The current item can be unselected, so both are checked. Without a selection the model gets
    // -1, refuses it, and the list is not redrawn.
    if (model_.removeFile(ui->LBFiles->currentItem() && ui->LBFiles->currentItem()->isSelected()
                ? ui->LBFiles->currentRow()
                : -1))
        showList();
}

void LoadFilesPage::BClearFilesListClick()
{
    model_.clearList();
    showList();
}

void LoadFilesPage::WebFileBClick()
{
    // Checked before the dialog, so nobody is asked for a name when there is nothing to save.
    if (model_.files().empty())
        return;
    const QString chosen = saveFile_(this,
        startFolder(QStringLiteral("folders/webImages"), QCoreApplication::applicationDirPath()),
        QString::fromLatin1(kWebFilter));
    if (chosen.isEmpty())
        return;
    rememberFolder(QStringLiteral("folders/webImages"), chosen);
    showBox(model_.saveWebFile(localPath(chosen)).box);
}

void LoadFilesPage::BSaveIncClick()
{
    if (!isVisible() || model_.files().empty())
        return;
    const QString chosen = saveFile_(this, QCoreApplication::applicationDirPath(), QString::fromLatin1(kIncFilter));
    if (chosen.isEmpty())
        return;
    // The model wants to know whether the page is visible; that was checked at the top, hence the
    // fixed true.
    showBox(model_.saveIncludeFile(localPath(chosen), true).box);
}

void LoadFilesPage::BLoadFilesClick() { apply(model_.load(connection_.open())); }

void LoadFilesPage::uploadAnswer(const QByteArray& bytes)
{
    const ByteView read(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    apply(model_.uploadAnswer(read, connection_.open()));
}

// While no load runs the model returns an empty action, so a connection that ends then has no
// visible effect.
void LoadFilesPage::connectionEnded() { apply(model_.connectionEnded()); }

// The order matters: data goes out before the timer starts, the page shows its new state before
// the connection is closed, and listeners hear of the end last.
void LoadFilesPage::apply(const WebFilesAction& action)
{
    if (!action.send.empty())
        connection_.sendIfOpen(action.send);
    if (action.progress)
        ui->PBLoadingFiles->setValue(*action.progress);
    if (action.stopAnswerTimer)
        answerTimer_.stop();
    // Starting a running timer begins the full interval anew, so each block sent gives the module
    // a fresh wait.
    if (action.startAnswerTimer)
        answerTimer_.start();
    // This also resets showingLoad_. If the close below leads back into apply(), that inner call
    // finds no load ending, and loadEnded is emitted once, from here.
    const bool ended = showState();
    // The page is idle before the close, whose disconnect comes back here.
    if (action.closeConnection && connection_.close)
        connection_.close();
    showBox(action.box);
    if (ended)
        emit loadEnded();
}

} // namespace ruvo::setbench
