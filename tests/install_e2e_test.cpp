// The installed program: `cmake --install` into a private prefix from the
// build that test.sh makes clean (or this one), the tallyterm command run in
// tmux from an empty folder and from one with a manual of its own, the
// options answered without a terminal, the manual page, and the Debian
// package holding the same files as the install.
#include <sys/stat.h>
#include <sys/wait.h>

#include "e2e_support.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// BUILD is the build tree that cmake --install and cpack read, and MANUAL is the manual that every
// installed copy must equal byte for byte.
const std::string BUILD = TLYT_PACKAGE_BUILD;
const std::string MANUAL = TLYT_MANUAL;

struct Outcome {
    // The status stays -1 when the command did not exit normally, for example when a signal killed
    // it.
    int status = -1;
    std::string out, err;
};

// Runs a shell command without a terminal (in a session of its own, with
// standard input from /dev/null).
Outcome runDetached(const std::string& scratch, const std::string& command) {
    // Both files sit in the scratch folder and are overwritten on each call, so each Outcome holds
    // only its own command's output.
    const std::string out = scratch + "/out", err = scratch + "/err";
    // setsid -w runs the command in a new session and waits for it, so it has no controlling
    // terminal; std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode.
    const int status = std::system(("setsid -w sh -c '" + command + "' </dev/null >'" + out + "' 2>'" + err + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

class InstallE2e : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function, so this check stops the
        // install when tmux is missing.
        if (IsSkipped()) return;
        prefix_ = path("prefix");
        home_ = path("home");
        // The home folder must be new, so the later listings of it can expect it to be empty.
        ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
        const Outcome installed = runDetached(dir_, "cmake --install " + BUILD + " --prefix " + prefix_);
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
        // start() runs program_, so from here on the tests launch the installed command instead of
        // the build's program.
        program_ = prefix_ + "/bin/tallyterm";
    }
    // A folder in the test's directory.
    std::string folder(const std::string& name) {
        const std::string made = path(name);
        // The result of mkdir is ignored, so a folder that already exists is reused, and a name
        // with a slash makes a nested folder.
        mkdir(made.c_str(), 0755);
        return made;
    }

    std::string prefix_, home_;
};

TEST_F(InstallE2e, TheCommandRunsInTheUsersFolderAndKeepsItsManualCurrent) {
    // From an empty folder: the user's folder is made and given the manual.
    folder_ = folder("empty");
    // With XDG_DATA_HOME unset, the program is expected to make its folder under
    // HOME/.local/share, which the checks below read.
    setup_ = "export HOME='" + home_ + "'; unset XDG_DATA_HOME; ";
    start();
    // The 40-second limit gives the first run time to make the folder and copy the manual.
    ASSERT_TRUE(waitForScreen("Press Alt-D for the dialing directory.", seconds(40))) << screen();
    EXPECT_NE(screen().find("Tallyterm is now installed and ready to use!"), std::string::npos) << screen();
    keys("M-x");
    expectEndedAndRestored("0");
    const std::string data = home_ + "/.local/share/tallyterm";
    EXPECT_EQ(readFile(data + "/TLYT.DOC"), readFile(MANUAL));
    // The first ten characters are "38400", CRLF, "1" and CRLF (5 + 2 + 1 + 2).
    EXPECT_EQ(readFile(data + "/TLYT.TXT").substr(0, 10), "38400\r\n1\r\n");
    // The empty starting folder must still be empty, so nothing was written to the working folder.
    EXPECT_EQ(run("ls -A '" + folder_ + "'"), "");

    // XDG_DATA_HOME names where the folder is; an outdated manual there is
    // replaced, the settings stay.
    const std::string xdg = folder("xdg");
    // folder() takes a name relative to the test's directory, so the directory and its slash are
    // cut off, giving "xdg/tallyterm".
    folder(xdg.substr(dir_.size() + 1) + "/tallyterm");
    writeFile(xdg + "/tallyterm/TLYT.DOC", "an older manual\r\n");
    writeFile(xdg + "/tallyterm/TLYT.TXT", "19200\r\n1\r\nATDT\r\n\r\n");
    setup_ = "export HOME='" + home_ + "' XDG_DATA_HOME='" + xdg + "'; ";
    start();
    // The 19200 on the status line shows that the settings were read from the folder that
    // XDG_DATA_HOME names.
    ASSERT_TRUE(waitForStatus("COM1:19200")) << screen();
    keys("M-x");
    expectEndedAndRestored("0");
    EXPECT_EQ(readFile(xdg + "/tallyterm/TLYT.DOC"), readFile(MANUAL));
    EXPECT_EQ(readFile(xdg + "/tallyterm/TLYT.TXT").substr(0, 10), "19200\r\n1\r\n");
}

TEST_F(InstallE2e, AFolderWithAManualOfItsOwnIsUsedAsItIs) {
    folder_ = folder("own");
    // This folder holds a lower-case tlyt.doc, and the test expects it left unchanged and no
    // folder made under HOME.
    writeFile(folder_ + "/tlyt.doc", "this folder's own manual\r\n");
    writeFile(folder_ + "/TLYT.TXT", "38400\r\n1\r\nATDT\r\n\r\n");
    setup_ = "export HOME='" + home_ + "'; unset XDG_DATA_HOME; ";
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    keys("M-x");
    expectEndedAndRestored("0");
    EXPECT_EQ(readFile(folder_ + "/tlyt.doc"), "this folder's own manual\r\n");
    EXPECT_EQ(run("ls -A '" + home_ + "'"), "") << "no folder of the user's was made";
}

TEST_F(InstallE2e, OptionsAreAnsweredWithoutATerminal) {
    const std::string env = "HOME=" + home_ + " LANG=C.UTF-8 ";
    const struct {
        const char* arguments;
        int status;
        std::string out;  // what standard output starts with
        std::string err;  // what standard error holds
    } cases[] = {
        {"--help", 0, "Usage: tallyterm [SWITCHES]\n", ""},
        {"x1 --help", 0, "Usage: tallyterm [SWITCHES]\n", ""},
        {"--version", 0, std::string("tallyterm ") + TLYT_VERSION + "\n", ""},
        {"--versions", 2, "", "tallyterm: unknown option '--versions'\nTry 'tallyterm --help' for more information.\n"},
        {"x --help=all", 2, "", "tallyterm: unknown option '--help=all'\nTry 'tallyterm --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runDetached(dir_, env + program_ + " " + c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
        // Only the start of standard output is compared, since the help text goes on past its
        // usage line.
        EXPECT_EQ(outcome.out.substr(0, c.out.size()), c.out) << c.arguments;
        // When no output is expected, all of standard output must be empty, not just its start.
        if (c.out.empty()) {
            EXPECT_EQ(outcome.out, "") << c.arguments;
        }
        EXPECT_EQ(outcome.err, c.err) << c.arguments;
    }
    EXPECT_EQ(run("ls -A '" + home_ + "'"), "") << "the options made no folder";

    const Outcome help = runDetached(dir_, env + program_ + " --help");
    // The help text must name the COM1 variable, XDG_DATA_HOME, the settings file and the
    // installed manual's path under this prefix.
    for (const std::string& part : {std::string("TLYT_COM1"), std::string("XDG_DATA_HOME"), std::string("TLYT.TXT"),
                                    prefix_ + "/share/tallyterm/TLYT.DOC"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    }

    // Without a terminal the program itself says so.
    const Outcome run = runDetached(dir_, env + program_);
    // Started without switches and without a terminal, the command must fail with status 1 and say
    // why on standard error.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("needs a terminal"), std::string::npos) << run.err;
}

TEST_F(InstallE2e, TheManualPageRendersWithoutWarnings) {
    // man -l renders the file itself, and --warnings sends formatting warnings to standard error,
    // which must stay empty.
    const Outcome page = runDetached(dir_, "MANWIDTH=80 man --warnings -l " + prefix_ + "/share/man/man1/tallyterm.1");
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.err, "");
    for (const char* part : {"SYNOPSIS", "TLYT_COM1", "XDG_DATA_HOME", "ATDT bbs.example.org:2323",
                             "ATDT ssh:guest@bbs.example.net", "EXIT STATUS", "SCRNnnnn.PNG"})
        EXPECT_NE(page.out.find(part), std::string::npos) << part << "\n" << page.out;
}

TEST_F(InstallE2e, TheDebianPackageHoldsTheInstalledFilesAndNamesItsDependencies) {
    const std::string packages = folder("packages");
    const Outcome made = runDetached(dir_, "cpack --config " + BUILD + "/CPackConfig.cmake -G DEB -B " + packages);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string deb = run("ls " + packages + "/*.deb");
    // Trailing newlines are cut from the listing; when no .deb was made, ls writes only to
    // standard error, so the name is empty and the assertion fails.
    deb.erase(deb.find_last_not_of('\n') + 1);
    ASSERT_FALSE(deb.empty()) << run("ls -R " + packages);

    // dpkg-deb -f prints the named control fields, one "Field: value" line each.
    const Outcome info = runDetached(dir_, "dpkg-deb -f " + deb + " Package Depends Recommends Suggests");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Package: tallyterm\n"), std::string::npos) << info.out;
    for (const char* library : {"libc6", "libstdc++6", "libpng16-16", "libtermkey1", "libsdl2"})
        EXPECT_NE(info.out.find(library), std::string::npos) << library << "\n" << info.out;
    EXPECT_NE(info.out.find("Recommends: openssh-client\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Suggests: lrzsz\n"), std::string::npos) << info.out;

    // Unpacked into a scratch root, it is what `cmake --install` puts under /usr.
    const std::string root = folder("root"), staged = folder("staged");
    ASSERT_EQ(runDetached(dir_, "dpkg -x " + deb + " " + root).status, 0);
    // DESTDIR with prefix /usr stages an install laid out as the package is, so diff -r exits 0
    // only when both trees are identical.
    ASSERT_EQ(runDetached(dir_, "DESTDIR=" + staged + " cmake --install " + BUILD + " --prefix /usr").status, 0);
    const Outcome compared = runDetached(dir_, "diff -r " + root + " " + staged);
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    // sed removes the root from each path, and the sorted list must name exactly these four files.
    EXPECT_EQ(run("find " + root + " -type f | sed 's|" + root + "||' | sort"),
              "/usr/bin/tallyterm\n/usr/libexec/tallyterm/tallyterm\n/usr/share/man/man1/tallyterm.1\n"
              "/usr/share/tallyterm/TLYT.DOC\n");
    struct stat command {};
    ASSERT_EQ(stat((root + "/usr/bin/tallyterm").c_str(), &command), 0);
    // S_IXOTH requires the command to be executable by users other than its owner and group.
    EXPECT_TRUE(command.st_mode & S_IXOTH);
}

}  // namespace
}  // namespace e2e
