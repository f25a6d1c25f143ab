#include "reflasher/app/commandline.h"

#include "common/network/iptext.h"
#include "common/start/commandline.h"

#include <QDir>
#include <QFileInfo>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

// The path the loader gets; when no candidate names a file, the loader's refusal names them all.
QString imagePath(const ImageFolders& folders, const QString& value, QStringList& tried)
{
    ImageArgument a = resolveImagePath(folders, value);
    tried = a.tried;
    return a.path;
}

// Reflasher's options keep a table and a loop of their own: single-dash names
// (-IP, -B2) that no library takes as long options, every unknown argument
// reported and passed over, and its own messages, which scripts read. The table names
// each option once, for the parse and for the pre-scans.
struct BatchOption {
    QLatin1String name;
    bool takesValue;
    bool (*apply)(CommandLine& cl, const ImageFolders& folders, const QString& value); // false: refused
};

const BatchOption kBatchOptions[] = {
    {QLatin1String("-IP"), true, [](CommandLine& cl, const ImageFolders&, const QString& v) {
         cl.settings.targetIp = v;
         if (checkIpText(v.toStdString()))
             return true;
         refuse(cl, {"Reflasher", 107, "wWinMain", QStringLiteral("Invalid IP address with -IP !")});
         return false;
     }},
    {QLatin1String("-I2CA"), true, [](CommandLine& cl, const ImageFolders&, const QString& v) {
         cl.settings.targetI2CAddress = v;
         if (validI2CAddressText(v))
             return true;
         refuse(cl, {nullptr, 0, nullptr, QStringLiteral("Invalid I2C address with -I2CA !")});
         return false;
     }},
    {QLatin1String("-B"), true, [](CommandLine& cl, const ImageFolders& folders, const QString& v) {
         cl.settings.binPath = imagePath(folders, v, cl.settings.binTried);
         return true;
     }},
    {QLatin1String("-B2"), true, [](CommandLine& cl, const ImageFolders& folders, const QString& v) {
         cl.settings.bi2Path = imagePath(folders, v, cl.settings.bi2Tried);
         return true;
     }},
    {QLatin1String("-W"), true, [](CommandLine& cl, const ImageFolders& folders, const QString& v) {
         cl.settings.webPath = imagePath(folders, v, cl.settings.webTried);
         return true;
     }},
    {QLatin1String("-DebugMsg"), false, [](CommandLine& cl, const ImageFolders&, const QString&) {
         cl.errorOutputs |= 4;
         return true;
     }},
    {QLatin1String("-NoLogFile"), false, [](CommandLine& cl, const ImageFolders&, const QString&) {
         cl.infoOutputs &= ~1;
         return true;
     }},
    {QLatin1String("-AllowEmptyWeb"), false, [](CommandLine& cl, const ImageFolders&, const QString&) {
         cl.settings.allowEmptyWeb = true;
         return true;
     }},
};

const BatchOption* batchOption(const QString& arg)
{
    for (const BatchOption& option : kBatchOptions)
        if (arg == option.name)
            return &option;
    return nullptr;
}

} // namespace

ImageFolders processImageFolders(const QString& programDir)
{
    return {QDir::currentPath(), programDir, [](const QString& path) { return QFileInfo(path).isFile(); }};
}

CommandLine parseCommandLine(const QStringList& arguments, const ImageFolders& folders)
{
    CommandLine cl;
    const qsizetype count = arguments.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString arg = arguments[i].trimmed();
        const BatchOption* option = batchOption(arg);
        if (!option) {
            cl.reports.push_back({nullptr, 0, nullptr, QStringLiteral("Bad executable argument\t") + arg});
            continue;
        }
        // An option with a value takes the next argument, whatever it looks like.
        const QString value = option->takesValue && i + 1 < count ? arguments[++i].trimmed() : QString();
        if (!option->apply(cl, folders, value))
            return cl;
    }
    if (count > 0)
        checkCombination(cl);
    return cl;
}

bool optionTakesValue(const QString& option)
{
    const BatchOption* found = batchOption(option);
    return found && found->takesValue;
}

namespace {

// The pre-scans' view of the arguments: trimmed as the parse trims them.
bool standsAsOption(const QStringList& arguments, std::initializer_list<std::string_view> names)
{
    std::vector<std::string> args;
    for (const QString& arg : arguments)
        args.push_back(arg.trimmed().toStdString());
    return start::standsAsOption(args, names,
        [](std::string_view arg) { return optionTakesValue(QString::fromUtf8(arg.data(), qsizetype(arg.size()))); });
}

} // namespace

bool wantsHelp(const QStringList& arguments)
{
    return standsAsOption(arguments, {"-h", "--help"});
}

bool wantsVersion(const QStringList& arguments)
{
    return standsAsOption(arguments, {"--version"});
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
