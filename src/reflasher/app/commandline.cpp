#include "reflasher/app/commandline.h"

#include "common/network/iptext.h"

#include <QDir>
#include <QFileInfo>

#include <initializer_list>

namespace ruvo::reflasher {

namespace {

const QString kNotEnough = QStringLiteral("Not enough parameters for batch mode !");

// A path as given on the command line, and where it was looked for.
struct ImageArgument {
    QString path;        // what the loader gets
    QStringList tried;   // the candidates, when none of them names a file
};

// A full path is taken as it stands. A relative one is taken from the current
// folder, as a user at a terminal expects, or else from the program's folder,
// where scripts have always put their images.
ImageArgument resolveImagePath(const ImageFolders& folders, const QString& value)
{
    if (QDir::isAbsolutePath(value))
        return {value, {}};
    QStringList candidates {QDir(folders.current).filePath(value)};
    const QString besideProgram = QDir(folders.program).filePath(value);
    if (!candidates.contains(besideProgram))
        candidates << besideProgram;
    for (const QString& candidate : candidates)
        if (folders.isFile && folders.isFile(candidate))
            return {candidate, {}};
    return {candidates.constFirst(), candidates};
}

bool validI2CAddressText(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && value >= 8 && value <= 119;
}

void refuse(CommandLine& cl, StartupReport report)
{
    cl.reports.push_back(std::move(report));
    cl.mode = StartMode::Refused;
}

void checkCombination(CommandLine& cl)
{
    const TargetSettings& s = cl.settings;
    const bool anyPath = s.binPath != kNoTarget || s.bi2Path != kNoTarget || s.webPath != kNoTarget;
    const bool haveIp = s.targetIp != kNoTarget;
    if (haveIp && anyPath) {
        const bool haveI2C = s.targetI2CAddress != kNoI2CAddress;
        const bool haveBi2 = s.bi2Path != kNoTarget;
        if (haveI2C != haveBi2) {
            refuse(cl, {nullptr, 0, nullptr, kNotEnough + QStringLiteral(" -I2CA must be used with -B2 !")});
            return;
        }
        cl.settings.batchMode = true;
        cl.mode = StartMode::Batch;
        cl.reports.push_back({nullptr, 0, nullptr, QStringLiteral("Batch mode started on IP ") + s.targetIp});
    } else if (haveIp) {
        refuse(cl, {nullptr, 0, nullptr, kNotEnough + QStringLiteral(" -IP must be used with -B and/or -B2 and/or -W !")});
    } else if (anyPath) {
        refuse(cl,
            {nullptr, 0, nullptr, kNotEnough + QStringLiteral(" -B and/or -B2 and/or -W must be used with -IP !")});
    }
}

} // namespace

ImageFolders processImageFolders(const QString& programDir)
{
    return {QDir::currentPath(), programDir, [](const QString& path) { return QFileInfo(path).isFile(); }};
}

CommandLine parseCommandLine(const QStringList& arguments, const ImageFolders& folders)
{
    CommandLine cl;
    TargetSettings& s = cl.settings;
    // The path the loader gets; when no candidate names a file, the loader's refusal names them all.
    const auto image = [&folders](const QString& value, QStringList& tried) {
        ImageArgument a = resolveImagePath(folders, value);
        tried = a.tried;
        return a.path;
    };
    const qsizetype count = arguments.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString arg = arguments[i].trimmed();
        // An option with a value takes the next argument, whatever it looks like.
        auto value = [&] { return i + 1 < count ? arguments[++i].trimmed() : QString(); };
        if (arg == QLatin1String("-IP")) {
            s.targetIp = value();
            if (!checkIpText(s.targetIp.toStdString())) {
                refuse(cl, {"Reflasher", 107, "wWinMain", QStringLiteral("Invalid IP address with -IP !")});
                return cl;
            }
        } else if (arg == QLatin1String("-I2CA")) {
            s.targetI2CAddress = value();
            if (!validI2CAddressText(s.targetI2CAddress)) {
                refuse(cl, {nullptr, 0, nullptr, QStringLiteral("Invalid I2C address with -I2CA !")});
                return cl;
            }
        } else if (arg == QLatin1String("-B")) {
            s.binPath = image(value(), s.binTried);
        } else if (arg == QLatin1String("-B2")) {
            s.bi2Path = image(value(), s.bi2Tried);
        } else if (arg == QLatin1String("-W")) {
            s.webPath = image(value(), s.webTried);
        } else if (arg == QLatin1String("-DebugMsg")) {
            cl.errorOutputs |= 4;
        } else if (arg == QLatin1String("-NoLogFile")) {
            cl.infoOutputs &= ~1;
        } else if (arg == QLatin1String("-AllowEmptyWeb")) {
            s.allowEmptyWeb = true;
        } else {
            cl.reports.push_back({nullptr, 0, nullptr, QStringLiteral("Bad executable argument\t") + arg});
        }
    }
    if (count > 0)
        checkCombination(cl);
    return cl;
}

bool optionTakesValue(const QString& option)
{
    static const QStringList withValue {QStringLiteral("-IP"), QStringLiteral("-I2CA"), QStringLiteral("-B"),
        QStringLiteral("-B2"), QStringLiteral("-W")};
    return withValue.contains(option);
}

namespace {

bool standsAsOption(const QStringList& arguments, std::initializer_list<QLatin1String> names)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments[i].trimmed();
        for (const QLatin1String name : names)
            if (arg == name)
                return true;
        if (optionTakesValue(arg))
            ++i;
    }
    return false;
}

} // namespace

bool wantsHelp(const QStringList& arguments)
{
    return standsAsOption(arguments, {QLatin1String("-h"), QLatin1String("--help")});
}

bool wantsVersion(const QStringList& arguments)
{
    return standsAsOption(arguments, {QLatin1String("--version")});
}

QString usageText()
{
    return QStringLiteral(
        "Usage: reflasher [-IP ADDRESS (-B FILE.bin | -W FILE.web | -I2CA N -B2 FILE.bi2)...] [-AllowEmptyWeb]\n"
        "                 [-DebugMsg] [-NoLogFile]\n"
        "\n"
        "Without options the upgrader opens its window. With -IP and at least one image it\n"
        "upgrades the module at ADDRESS unattended and ends by itself (batch mode).\n"
        "\n"
        "  -IP ADDRESS   the module's IPv4 address (dotted decimal)\n"
        "  -B FILE       module firmware image (*.bin)\n"
        "  -W FILE       web image (*.web)\n"
        "  -B2 FILE      firmware image of the I2C device (*.bi2); needs -I2CA\n"
        "  -I2CA N       the I2C device's address, decimal 8 to 119; needs -B2\n"
        "  -AllowEmptyWeb\n"
        "                upload a web image that holds no file (the module then serves\n"
        "                no page); without it batch mode refuses such an image\n"
        "  -DebugMsg     every reported error also opens a message box\n"
        "  -NoLogFile    no information messages in the log file (errors are still logged)\n"
        "  -h, --help    this text\n"
        "  --version     the program's version\n"
        "\n"
        "Qt's standard options (-style NAME, -platform NAME, ...) are taken as well.\n"
        "\n"
        "A relative FILE is taken from the current folder, or else from the program's\n"
        "folder; an absolute one as given.\n"
        "Errors and the outcome are written to ~/Varnok_Data/Error_Varnok - Firmware upgrader.log;\n"
        "in batch mode the progress lines also go to standard error.\n"
        "\n"
        "Exit codes: 0 upgrade finished (or window closed), 1 upgrade failed,\n"
        "2 command line or image refused.\n");
}

} // namespace ruvo::reflasher
