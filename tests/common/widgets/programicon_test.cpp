// The programs' icons: the theme's icon when the theme has one, the built-in
// drawing at every size otherwise, and what presentAs gives the application.
#include "common/widgets/programicon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ruvo::widgets;

namespace {

// A theme folder of its own for each test, so that icons installed on the
// machine play no part.
class ProgramIcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Theme paths and theme name belong to the whole process, so they are kept here and put
        // back in TearDown() for the tests that follow.
        savedPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
        // The temporary folder is the only place searched. It is empty until putThemeIcon() fills
        // it, so a test that does not call that finds no theme icon.
        QIcon::setThemeSearchPaths({ folder.path() });
        QIcon::setThemeName(QStringLiteral("ruvotest"));
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
    }

    // The theme "ruvotest" with one scalable icon: a red square.
    void putThemeIcon(const QString& name)
    {
        // A theme is a folder named like the theme, with an index.theme that lists its icon
        // folders. Both the folder name and the Directories entry must match what is written here.
        const QString theme = folder.filePath(QStringLiteral("ruvotest"));
        ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/scalable/apps")));
        // Scalable with sizes from 8 to 512 makes the one SVG file serve every size the tests ask
        // for.
        writeFile(theme + QStringLiteral("/index.theme"),
            "[Icon Theme]\nName=ruvotest\nDirectories=scalable/apps\n\n"
            "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        writeFile(theme + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
            "<rect width=\"48\" height=\"48\" fill=\"#ff0000\"/></svg>");
    }

    static void writeFile(const QString& path, const char* text)
    {
        QFile file(path);
        // ASSERT_TRUE returns without a value, so a helper that uses it has to be void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir folder;
    QStringList savedPaths;
    QString savedTheme;
};

QColor pixelAt(const QIcon& icon, int size, int x, int y)
{
    // x and y count from the top left of the picture at the given size, so a point chosen for 48
    // pixels is valid only with size 48.
    return icon.pixmap(size, size).toImage().pixelColor(x, y);
}

struct DrawingCase {
    Program program;
    const char* id;
    QPoint symbol;        // a point of the symbol in the 48-pixel drawing
    QColor symbolColour;  // Reflasher's green arrow, Setbench's orange slider knob
};

// The colours are compared exactly, so each point must lie well inside its symbol, away from
// blended edges. A changed drawing may need a new point here.
const DrawingCase kDrawings[] = {
    { Program::Reflasher, "com.varnok.Reflasher", { 24, 35 }, QColor(0x43, 0xa0, 0x47) },
    { Program::Setbench, "com.varnok.Setbench", { 31, 30 }, QColor(0xff, 0x98, 0x00) },
};

TEST_F(ProgramIcon, WithoutATheme_IconIsTheBuiltInDrawingAtEverySize)
{
    for (const DrawingCase& c : kDrawings) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(programId(c.program), QString::fromLatin1(c.id));
        const QIcon icon = programIcon(c.program);
        ASSERT_FALSE(icon.isNull());
        // QIcon::name() is filled for an icon taken from a theme and empty for one built from
        // pictures.
        EXPECT_TRUE(icon.name().isEmpty()) << "not a theme icon";
        const QList<QSize> sizes = icon.availableSizes();
        for (const int size : { 16, 32, 48 }) {
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
            // QIcon may return a smaller pixmap than asked for but does not enlarge one, so an
            // exact size shows that a large enough drawing is there.
            EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
        }
        EXPECT_EQ(pixelAt(icon, 48, c.symbol.x(), c.symbol.y()), c.symbolColour);
        EXPECT_EQ(pixelAt(icon, 48, 0, 0).alpha(), 0) << "the corners stay transparent";
    }
    const QImage reflasher = programIcon(Program::Reflasher).pixmap(16, 16).toImage();
    const QImage setbench = programIcon(Program::Setbench).pixmap(16, 16).toImage();
    EXPECT_NE(reflasher, setbench) << "the two icons differ at 16 pixels";
}

TEST_F(ProgramIcon, ATheme_IconComesFirst)
{
    putThemeIcon(QStringLiteral("com.varnok.Reflasher"));
    const QIcon themed = programIcon(Program::Reflasher);
    EXPECT_EQ(themed.name(), QStringLiteral("com.varnok.Reflasher"));
    EXPECT_EQ(pixelAt(themed, 48, 24, 24), QColor(Qt::red));

    // Setbench has no icon in that theme: its own drawing.
    const QIcon builtIn = programIcon(Program::Setbench);
    // The fallback is decided for each icon: a theme that has one program's icon does not affect
    // the other's.
    EXPECT_TRUE(builtIn.name().isEmpty());
    EXPECT_EQ(pixelAt(builtIn, 48, 31, 30), QColor(0xff, 0x98, 0x00));
}

TEST_F(ProgramIcon, PresentAs_SetsTheWindowIconAndTheDesktopFileName)
{
    // presentAs() changes application-wide values that the fixture's TearDown() does not cover, so
    // this test restores them itself.
    const QIcon savedIcon = QGuiApplication::windowIcon();
    const QString savedName = QGuiApplication::desktopFileName();
    for (const DrawingCase& c : kDrawings) {
        SCOPED_TRACE(c.id);
        presentAs(c.program);
        EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(c.id));
        // The second round runs over the values left by the first, which shows that a later call
        // replaces both.
        EXPECT_EQ(pixelAt(QGuiApplication::windowIcon(), 48, c.symbol.x(), c.symbol.y()), c.symbolColour);
    }
    QGuiApplication::setWindowIcon(savedIcon);
    QGuiApplication::setDesktopFileName(savedName);
}

} // namespace
