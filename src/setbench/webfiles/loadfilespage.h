#pragma once
// The web files page (port 8004): the list of web files, "Save *.web", the
// hidden "Save *.inc" and "Fat 24", and the load into the connected module.
// The main window hosts it in its page group box, lends it the connection,
// hands it every read while the port chooser shows "Load Web Files - 8004",
// tells it when the connection ends, and sets "Fat 24" from the module type.
#include "setbench/pagehost/pagehost.h"
#include "setbench/webfiles/webfilesmodel.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class LoadFilesPage;
}

namespace ruvo::setbench {

class LoadFilesPage : public QWidget {
    Q_OBJECT
public:
    // The file dialogs; tests put their answers in place of a person's.
    using OpenFilesFunction
        = std::function<QStringList(QWidget* parent, const QString& dir, const QString& filter)>;
    using SaveFileFunction = std::function<QString(QWidget* parent, const QString& dir, const QString& filter)>;

    static const char* const kOpenFilter;
    static const char* const kWebFilter;
    static const char* const kIncFilter;

    explicit LoadFilesPage(QWidget* parent = nullptr);
    ~LoadFilesPage() override;

    void setConnection(PageConnection connection) { connection_ = std::move(connection); }
    void setBoxFunction(PageBoxFunction f) { box_ = std::move(f); }
    void setOpenFilesFunction(OpenFilesFunction f) { openFiles_ = std::move(f); }
    void setSaveFileFunction(SaveFileFunction f) { saveFile_ = std::move(f); }
    void setAnswerTimeout(int ms) { answerTimer_.setInterval(ms); }
    // Remember the folders of the files chosen, per user, under this program's name; empty: none.
    void setFolderMemory(const QString& program) { folderMemory_ = program; }

    // Variable 0x00 of the last module read on the main port.
    void setModuleType(std::uint32_t type);
    // One read of the port-8004 connection.
    void uploadAnswer(const QByteArray& bytes);
    // The connection closed or failed.
    void connectionEnded();

    const WebFilesPage& model() const { return model_; }

    void BAddFileClick();
    void BRemoveFileClick();
    void BClearFilesListClick();
    void BLoadFilesClick();
    void WebFileBClick();
    void BSaveIncClick();

signals:
    // A load has ended (finished, refused, lost or timed out) and the page is idle.
    void loadEnded();

private:
    void apply(const WebFilesAction& action);
    void showList();
    // Shows the idle or loading state; true when a load has just ended.
    bool showState();
    void showBox(const std::optional<PageBox>& box);

    QString startFolder(const QString& key, const QString& fallback) const;
    void rememberFolder(const QString& key, const QString& path) const;

    std::unique_ptr<Ui::LoadFilesPage> ui;
    QString folderMemory_;
    WebFilesPage model_;
    PageConnection connection_;
    PageBoxFunction box_;
    OpenFilesFunction openFiles_;
    SaveFileFunction saveFile_;
    QTimer answerTimer_;
    bool showingLoad_ = false;
};

} // namespace ruvo::setbench
