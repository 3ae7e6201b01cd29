#include "ErrorReport.h"
#include "Failure.h"
#include "ModalDriver.h"
#include "PlatformLimits.h"
#include "ProgramTitle.h"
#include "SavedMessage.h"
#include "ScreenCentredBox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace trasa;

namespace {

struct TitleCase {
    const char* executable;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.executable;
}

class ProgramTitleTable : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ProgramTitleTable, FollowsTheExecutableName)
{
    EXPECT_EQ(ProgramTitle(QString::fromUtf8(GetParam().executable)), QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramTitleTable,
                         ::testing::Values(TitleCase{"MAPS.EXE", "Maps"}, TitleCase{"maps.old.exe", "maps"},
                                           TitleCase{"/usr/local/bin/trasa", "trasa"},
                                           TitleCase{"C:\\Program Files\\Trasa\\TRASA.EXE", "Trasa"},
                                           TitleCase{"/opt/a.b/MixedCase", "Mixedcase"},
                                           TitleCase{"/opt/app/.hidden", ""}, TitleCase{"x", "x"},
                                           TitleCase{"Q", "Q"}, TitleCase{"", ""},
                                           TitleCase{"/home/u/\xC5\xA0KODA.exe", "\xC5\xA0koda"}));

struct ReportCase {
    const char* message;
    const char* shown;
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << '"' << c.message << '"';
}

class ReportTextTable : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTextTable, AppendsAFullStopAboveIt)
{
    EXPECT_EQ(ReportText(QString::fromUtf8(GetParam().message)), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportTextTable,
    ::testing::Values(ReportCase{"Cannot open file ", "Cannot open file "},
                      ReportCase{"Cannot open file /tmp/map", "Cannot open file /tmp/map."},
                      ReportCase{"Cannot open file /tmp/map7", "Cannot open file /tmp/map7."},
                      ReportCase{"List index out of bounds (0)", "List index out of bounds (0)"},
                      ReportCase{"Division by zero", "Division by zero."}, ReportCase{"Done.", "Done."},
                      ReportCase{"a-", "a-"}, ReportCase{"a,", "a,"}, ReportCase{"a/", "a/."},
                      ReportCase{"a\t", "a\t"}, ReportCase{"", ""},
                      ReportCase{"chyba \xC4\x8D", "chyba \xC4\x8D."}));

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { TakeProgramTitle(); }
    void TearDown() override
    {
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("; ").toStdString();
    }
    ModalDriver driver;
};

TEST_F(MessageBoxes, TheTitleIsTheRunningExecutables)
{
    EXPECT_EQ(QCoreApplication::applicationName(), ProgramTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(QCoreApplication::applicationName(), "trasa_ui_message_tests");
}

TEST_F(MessageBoxes, AFailureLeavingACommandIsReportedAndGoesNoFurther)
{
    SeenBox seen;
    driver.expect(ModalDriver::PressOk(&seen));
    bool after = false;
    RunCommand([&] {
        throw Failure(QStringLiteral("Cannot open file /no/such/map"));
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "trasa_ui_message_tests");
    EXPECT_EQ(seen.text, "Cannot open file /no/such/map.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

TEST_F(MessageBoxes, OtherExceptionsAreReportedToo)
{
    SeenBox runtime;
    SeenBox memory;
    driver.expect(ModalDriver::PressOk(&runtime)).expect(ModalDriver::PressOk(&memory));
    RunCommand([] { throw std::runtime_error("broken pipe"); });
    RunCommand([] { throw std::bad_alloc(); });
    EXPECT_EQ(runtime.text, "broken pipe.");
    EXPECT_EQ(runtime.icon, QMessageBox::Critical);
    EXPECT_EQ(memory.text, "Out of memory.");
}

TEST_F(MessageBoxes, ACommandWithoutFailureShowsNothing)
{
    bool ran = false;
    RunCommand([&] { ran = true; });
    EXPECT_TRUE(ran);
}

class SavedKeys : public MessageBoxes, public ::testing::WithParamInterface<int> {};

TEST_P(SavedKeys, UlozenoIsClosedByItsKey)
{
    SeenBox seen;
    bool closedByKey = false;
    driver.expect(ModalDriver::PressKey(GetParam(), &seen, &closedByKey));
    ShowSaved();
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(closedByKey);
    EXPECT_EQ(seen.title, "trasa_ui_message_tests");
    EXPECT_EQ(seen.text, "Ulozeno");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    // Where the platform lets the program place it.
    if (PlatformPlacesWindows()) {
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE((seen.frame.center() - screenCentre).manhattanLength(), 2)
            << seen.frame.center().x() << "," << seen.frame.center().y();
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SavedKeys,
                         ::testing::Values(int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == Qt::Key_Escape  ? std::string("Escape")
                                    : info.param == Qt::Key_Enter ? std::string("Enter")
                                                                  : std::string("Return");
                         });

struct OwnedBox {
    const char* name;
    void (*show)(QWidget* owner);
};

void PrintTo(const OwnedBox& box, std::ostream* os)
{
    *os << box.name;
}

class OwnedBoxes : public MessageBoxes, public ::testing::WithParamInterface<OwnedBox> {};

// Shown for a window at the screen's top left: the box belongs to that window, so that the platform keeps
// it above it, and still comes in the middle of the screen, not over the window.
TEST_P(OwnedBoxes, BelongToTheirWindowComeInTheMiddleOfTheScreenAndShowTheirTitleWhole)
{
    QWidget owner;
    owner.setGeometry(10, 40, 300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    SeenBox seen;
    driver.expect(ModalDriver::PressOk(&seen));
    GetParam().show(&owner);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.transientParent, owner.windowHandle());
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    // The title bar centres the title between the room of its buttons on both sides.
    EXPECT_GE(seen.frame.width(), ScreenCentredBox::WidthForTitle(seen.title));
    EXPECT_GT(ScreenCentredBox::WidthForTitle(QStringLiteral("trasa")), 2 * TitleBarButtonsWidth + 25);
    if (PlatformPlacesWindows()) {
        const QPoint screenCentre = owner.screen()->availableGeometry().center();
        EXPECT_LE((seen.frame.center() - screenCentre).manhattanLength(), 2)
            << seen.frame.center().x() << "," << seen.frame.center().y();
    }
}

INSTANTIATE_TEST_SUITE_P(Both, OwnedBoxes,
                         ::testing::Values(OwnedBox{"Ulozeno", [](QWidget* owner) { ShowSaved(owner); }},
                                           OwnedBox{"ErrorReport",
                                                    [](QWidget* owner) {
                                                        ShowErrorReport(QStringLiteral("Division by zero"),
                                                                        owner);
                                                    }}),
                         [](const ::testing::TestParamInfo<OwnedBox>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
