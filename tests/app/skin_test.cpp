/*
 * Tests the skin support: attaching a skin numbered 1 to 33 installs its style sheet on the
 * application, and the skin set file is written once into the given directory under a hidden name,
 * then never overwritten or written through a link. A failed or interrupted write must leave no
 * file behind, and the next start writes it whole. Every carried palette must be distinct and
 * readable, and Qt must read it without warnings. The fixture clears the application style sheet
 * before and after each test so no skin leaks between tests.
 */
#include "app/skin.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Warnings Qt gives while it reads a style sheet, collected for one test.
QStringList style_sheet_warnings;
// Installed as the message handler only around applying and polishing one skin, so the warnings
// kept are the ones Qt raises while reading that sheet; other message types are dropped.
void collect_warnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) {
        style_sheet_warnings << message;
    }
}

class Skin : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        // Cleared first so that a sheet left by an earlier test cannot satisfy the style sheet
        // checks.
        qApp->setStyleSheet({});
    }
    void TearDown() override { qApp->setStyleSheet({}); }

    fs::path directory() const { return directory_.path().toStdString(); }
    // The path that app::skin_file_path must return, as the first test checks.
    fs::path skin_file() const { return directory() / ".SkinH_EL.dll"; }

    QTemporaryDir directory_;
};

TEST_F(Skin, TheSkinFileIsWrittenOnceUnderItsHiddenNameAndLeftAloneLater) {
    EXPECT_EQ(app::skin_file_path(directory()), skin_file());
    app::attach_skin(app::start_skin, directory());
    ASSERT_TRUE(fs::is_regular_file(skin_file()));
    const std::string written = velkora_test::read_whole_file(skin_file());
    EXPECT_EQ(written, app::skin_set_bytes().toStdString());
    EXPECT_TRUE(written.starts_with("[template]\n"));
    EXPECT_NE(written.find("\n[palettes]\n"), std::string::npos);
    EXPECT_EQ(fs::status(skin_file()).permissions() & fs::perms::owner_write,
              fs::perms::owner_write);

    // Foreign contents under the name: the later ensure and attach, even for skin 3, must find the
    // file present and keep it.
    velkora_test::write_whole_file(skin_file(), "someone else's");
    app::ensure_skin_dll(directory());
    app::attach_skin(3, directory());
    EXPECT_EQ(velkora_test::read_whole_file(skin_file()), "someone else's");
}

TEST_F(Skin, AnythingOfTheSkinFilesNameIsLeftAloneAndTheSkinStillApplies) {
    // A directory in the file's place must be neither removed nor written into, and the style
    // sheet must still be set.
    fs::create_directory(skin_file());
    app::attach_skin(app::start_skin, directory());
    EXPECT_TRUE(fs::is_directory(skin_file()));
    EXPECT_TRUE(fs::is_empty(skin_file()));
    EXPECT_EQ(qApp->styleSheet(), app::skin_style_sheet(app::start_skin));

    // A dangling link is not written through.
    fs::remove(skin_file());
    // The link's target does not exist; writing through the link would create "elsewhere".
    fs::create_symlink(directory() / "elsewhere", skin_file());
    app::ensure_skin_dll(directory());
    EXPECT_FALSE(fs::exists(directory() / "elsewhere"));
}

// A start on a full disk, in a child process whose files cannot grow: the write fails, or with
// `cut_short` the process ends at that write, as a program killed mid-write. Its wait status.
int start_on_a_full_disk(const fs::path& directory, bool cut_short) {
    // Forked so the limits bind only the child and the test process keeps writing normally.
    const pid_t child = fork();
    if (child == 0) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        // A file size limit of zero makes any write that grows a file fail; the zero core limit
        // keeps a child killed by SIGXFSZ from leaving a core file.
        setrlimit(RLIMIT_FSIZE, &none);
        // Ignored, SIGXFSZ lets the write fail with an error and the child exits 0; with the
        // default action the child is killed at that write.
        std::signal(SIGXFSZ, cut_short ? SIG_DFL : SIG_IGN);
        app::ensure_skin_dll(directory);
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(Skin, AWriteThatFailsLeavesNothingAndTheNextStartWritesTheFile) {
    const QByteArray bytes = app::skin_set_bytes();  // read before the child starts
    for (const bool cut_short : {false, true}) {
        SCOPED_TRACE(cut_short ? "cut short" : "failed");
        fs::remove_all(skin_file());
        const int status = start_on_a_full_disk(directory(), cut_short);
        if (cut_short) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(fs::is_empty(directory()));  // no temporary file either
        }
        // symlink_status, so a dangling link under the name would also count as present.
        EXPECT_EQ(fs::symlink_status(skin_file()).type(), fs::file_type::not_found);

        app::ensure_skin_dll(directory());
        EXPECT_EQ(velkora_test::read_whole_file(skin_file()), bytes.toStdString());
    }
}

TEST_F(Skin, AFailedWriteIsNotFatal) {
    const fs::path missing = directory() / "missing";
    // The target directory does not exist, so the write fails; skin 7 must still be applied and
    // the directory must not be created.
    app::attach_skin(7, missing);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(qApp->styleSheet(), app::skin_style_sheet(7));
}

TEST_F(Skin, ANumberOutsideOneToThirtyThreeGivesNoSkin) {
    for (const int number : {0, -1, 34, 1000}) {
        // Reapplied each round so the empty sheet afterwards comes from the out-of-range number
        // alone.
        app::attach_skin(app::start_skin, directory());
        ASSERT_FALSE(qApp->styleSheet().isEmpty());
        app::attach_skin(number, directory());
        EXPECT_TRUE(qApp->styleSheet().isEmpty()) << number;
        EXPECT_TRUE(app::skin_style_sheet(number).isEmpty()) << number;
    }
    for (const int number : {1, 33}) {
        EXPECT_FALSE(app::skin_style_sheet(number).isEmpty()) << number;
    }
}

TEST_F(Skin, ThirtyThreeDistinctReadableSkinsThatQtReadsWithoutComplaint) {
    const std::vector<app::skin_palette>& skins = app::carried_skins();
    ASSERT_EQ(skins.size(), 33u);
    std::set<QString> names;
    std::set<QString> sheets;
    std::set<QString> schemes;
    QMainWindow window;
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("自动发帖"), &window);
    window.setCentralWidget(field);
    (void)button;
    for (int number = 1; number <= app::skin_count; ++number) {
        // Index number - 1 must hold that number, so the list is in number order.
        const app::skin_palette& skin = skins[static_cast<std::size_t>(number - 1)];
        SCOPED_TRACE(number);
        EXPECT_EQ(skin.number, number);
        for (const QColor& colour :
             {skin.window, skin.text, skin.base, skin.button, skin.accent, skin.border}) {
            EXPECT_TRUE(colour.isValid());
        }
        // Text needs a ratio of at least 7 against every background it sits on. The accent needs
        // 4.5 against white or near-black, whichever is better.
        EXPECT_GE(app::contrast_ratio(skin.text, skin.window), 7.0);
        EXPECT_GE(app::contrast_ratio(skin.text, skin.base), 7.0);
        EXPECT_GE(app::contrast_ratio(skin.text, skin.button), 7.0);
        EXPECT_GE(std::max(app::contrast_ratio(skin.accent, Qt::white),
                           app::contrast_ratio(skin.accent, QColor(0x1a, 0x1a, 0x1a))),
                  4.5);
        names.insert(skin.name);
        // A key of the window and accent colours: two skins sharing both would collapse to one
        // entry and leave fewer than 33.
        schemes.insert(skin.window.name() + skin.accent.name());
        const QString sheet = app::skin_style_sheet(number);
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "a placeholder is left";
        sheets.insert(sheet);

        style_sheet_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
        app::attach_skin(number, directory());
        window.ensurePolished();
        field->ensurePolished();
        // Restored before the expectations run, so test output is not collected as warnings.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(style_sheet_warnings.isEmpty())
            << style_sheet_warnings.join('\n').toStdString();
        // name() compares only #rrggbb, so alpha differences are not checked.
        EXPECT_EQ(field->palette().color(QPalette::Base).name(), skin.base.name());
        EXPECT_EQ(field->palette().color(QPalette::Text).name(), skin.text.name());
    }
    EXPECT_EQ(names.size(), 33u);
    EXPECT_EQ(sheets.size(), 33u);
    EXPECT_EQ(schemes.size(), 33u);
}

TEST_F(Skin, SkinTenAppliesAndTheStatusLogStaysBlack) {
    QMainWindow window;
    auto* log = new QTextEdit(&window);
    QPalette palette = log->palette();
    // An explicit palette set on the log before the skin: the sheet must leave its base black
    // while the window takes the skin's colours.
    palette.setColor(QPalette::Base, Qt::black);
    log->setPalette(palette);
    window.setCentralWidget(log);

    app::attach_skin(app::start_skin, directory());
    EXPECT_EQ(qApp->styleSheet(), app::skin_style_sheet(10));
    window.ensurePolished();
    log->ensurePolished();
    // Index 9 is skin 10, the start skin, because the list is in number order.
    const app::skin_palette& lagoon = app::carried_skins()[9];
    EXPECT_EQ(window.palette().color(QPalette::Window).name(), lagoon.window.name());
    EXPECT_EQ(log->palette().color(QPalette::Base).name(), QStringLiteral("#000000"));
}

}  // namespace
