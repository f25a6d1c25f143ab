// The report of ruvo-fleet and ruvo-config apply never describes an earlier
// run: a refused command line or input, a report path that cannot be written
// and a run that finds no module each leave a report of their own (or stop
// before anything is sent). Run on the built programs; nothing reaches a network.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Ended {
    // Remains -1 after a crash or a timeout, so such a run cannot pass for one of the expected
    // codes 1 and 2.
    int exitCode = -1;
    QString output;
};

// Runs a built program to its end, with HOME in the test's folder so that the settings in the
// user's own home play no part.
Ended run(const QString& program, const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    // Must be set before start. Standard error then arrives in standard output, so reading that
    // one channel below gives the messages of both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Ended r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Reaps the killed process before p goes out of scope.
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// ASSERT_TRUE needs a function that returns void, and it leaves this function only: the caller
// goes on after a failure. The file is closed on return, so the bytes are on disk before a program
// reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file or one that is not a JSON object gives an empty object. Its run reads as "" and
// its exitCode as 0, and no case below expects either, so a missing report cannot pass.
QJsonObject reportAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

TEST(RunReports, EveryEndingReplacesTheReportOfAnEarlierRun)
{
    QTemporaryDir dir;
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Fills the folder with sample images; the cases below take module.bin from there as a valid
    // image, so that each fails for its own reason and not because of the image.
    ASSERT_EQ(run(QStringLiteral(RUVO_SAMPLE_IMAGES_BIN), {dir.path()}, dir.path()).exitCode, 0);
    // Readable but without a target, which is a different ending from a list that cannot be read:
    // the run completes with code 1 instead of being refused with 2.
    writeFile(at("empty.txt"), "# no module here\n");
    writeFile(at("not-a-web-image.web"), "hello");
    writeFile(at("good.json"), R"({"settings": {"tcpTimeout": 60}})");
    // Differs from good.json in the value alone, so the refusal must come from the range of
    // tcpTimeout.
    writeFile(at("bad.json"), R"({"settings": {"tcpTimeout": 10}})");
    const QString fleet = QStringLiteral(RUVO_FLEET_BIN);
    const QString config = QStringLiteral(RUVO_CONFIG_BIN);
    const QString report = at("r.json");

    const struct {
        const char* what;
        QString program;
        QStringList args; // --report r.json follows
        int exitCode;
        const char* run;
        const char* reason; // how the report's reason begins
    } cases[] = {
        {"fleet: an unknown option", fleet, {QStringLiteral("--bin"), at("module.bin"), QStringLiteral("--bogus")}, 2,
            "refused", "unknown option --bogus"},
        {"fleet: a file that is not a web image", fleet, {QStringLiteral("--web"), at("not-a-web-image.web"),
            QStringLiteral("127.0.0.1")}, 2, "refused", "The *.web file"},
        {"fleet: a target list that cannot be read", fleet, {QStringLiteral("--bin"), at("module.bin"),
            QStringLiteral("--targets"), at("missing.txt")}, 2, "refused", "the target list"},
        {"fleet: no module", fleet, {QStringLiteral("--bin"), at("module.bin"), QStringLiteral("--targets"),
            at("empty.txt")}, 1, "completed", "no module found"},
        {"apply: an unknown option", config, {QStringLiteral("apply"), at("good.json"), QStringLiteral("--bogus")}, 2,
            "refused", "unknown option --bogus for apply"},
        {"apply: a value out of range", config, {QStringLiteral("apply"), at("bad.json"), QStringLiteral("127.0.0.1")},
            2, "refused", "settings.tcpTimeout: 10 is out of range"},
        {"apply: no module", config, {QStringLiteral("apply"), at("good.json"), QStringLiteral("--targets"),
            at("empty.txt")}, 1, "completed", "no module found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The report of an earlier, successful run. Each of its values differs from what the
        // checks below expect, so they fail if the program leaves it in place: exitCode 0 is never
        // expected, the reason is missing and the modules are not empty.
        writeFile(report, R"({"exitCode": 0, "run": "completed", "modules": [{"outcome": "changed"}]})");
        const Ended r = run(c.program, c.args + QStringList {QStringLiteral("--report"), report}, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output.toStdString();
        const QJsonObject json = reportAt(report);
        EXPECT_EQ(json["run"].toString().toStdString(), c.run) << r.output.toStdString();
        EXPECT_TRUE(json["reason"].toString().contains(QString::fromLatin1(c.reason)))
            << json["reason"].toString().toStdString();
        EXPECT_EQ(json["exitCode"].toInt(), c.exitCode);
        EXPECT_TRUE(json["modules"].toArray().isEmpty());
    }

    // A report that cannot be written is found before any module is touched.
    const QString nowhere = at("missing-folder/r.json");
    // Each list starts with the program, followed by its arguments. Image, settings and target are
    // valid here, so the report path is the only thing left to refuse.
    for (const QStringList& args : {QStringList {fleet, QStringLiteral("--bin"), at("module.bin"),
                                        QStringLiteral("127.0.0.1")},
             QStringList {config, QStringLiteral("apply"), at("good.json"), QStringLiteral("127.0.0.1")}}) {
        // front() is the program and mid(1) the rest. The folder of `nowhere` does not exist, so
        // no file can be created there.
        const Ended r = run(args.front(), args.mid(1) + QStringList {QStringLiteral("--report"), nowhere}, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
        // The message has to name the path, since there is no report to look the reason up in.
        EXPECT_TRUE(r.output.contains(QStringLiteral("the report ") + nowhere + QStringLiteral(" cannot be written")))
            << r.output.toStdString();
    }
}

} // namespace
