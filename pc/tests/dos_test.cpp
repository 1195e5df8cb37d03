// DOS services over a temporary host directory: wildcard matching, names
// found case-insensitively, 8.3 aliases, files by handle and error numbers.
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/dos_internal.h"

namespace {

namespace dos = pc::dos;
namespace fs = std::filesystem;

// Each test runs in a fresh temporary directory as the current directory.
class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous directory is saved so TearDown can return to it before the temporary tree
        // is removed.
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        char pattern[] = "/tmp/tlyt-dos-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new directory's path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Relative DOS names resolve against the host's current directory, so each test works
        // inside its own tree.
        ASSERT_EQ(chdir(root_.c_str()), 0);
        // Handles and DOS state left by an earlier test are dropped before this one starts.
        dos::resetDos();
    }
    void TearDown() override {
        dos::resetDos();
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        std::error_code ignored;
        // Owner permissions are restored first so remove_all can delete the tree even after a test
        // changed them; errors are ignored.
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    static void writeHost(const std::string& path, const std::string& content) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next line reads it.
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string readHost(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string readAll(const char* dosPath) {
        dos::Handle handle = 0;
        // A failed open returns a marker text instead of content, so the failing comparison shows
        // what went wrong.
        if (dos::openFile(dosPath, dos::OPEN_READ, handle) != dos::OK) return "<cannot open>";
        std::string content;
        char buffer[256];
        uint16_t done = 0;
        while (dos::readFile(handle, buffer, sizeof buffer, done) == dos::OK && done > 0) content.append(buffer, done);
        dos::closeFile(handle);
        return content;
    }
    // The names a search shows, in order.
    static std::vector<std::string> find(const char* pattern, uint8_t attributes) {
        std::vector<std::string> names;
        dos::FindData found;
        // The search ends at the first error, which is NO_MORE_FILES once the matches run out.
        for (uint16_t error = dos::findFirst(pattern, attributes, found); error == dos::OK;
             error = dos::findNext(found))
            names.push_back(found.name);
        return names;
    }
    // The current directory as a DOS path with drive.
    std::string dosRoot() const {
        // The drive letter is put in front of the host path and each slash turned round: /tmp/x
        // becomes C:\tmp\x.
        std::string path = "C:" + root_;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }

    std::string previous_;
    std::string root_;
};

TEST(DosWildcards, MatchAsDosDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Pattern and name are compared as 8.3 fields: a '*' fills the rest of its field, and a '?'
    // also matches the blank padding past the end of a name.
    const Case cases[] = {
        {"*.*", "README.TXT", true},     {"*.*", "MAKEFILE", true},
        {"*", "MAKEFILE", true},         {"*", "README.TXT", false},  // '*' alone: no extension
        {"*.", "MAKEFILE", true},        {"*.", "README.TXT", false},
        {"*.TXT", "A.TXT", true},        {"*.TXT", "A.TX", false},
        {"*.TXT", "A.DOC", false},       {"?.TXT", "A.TXT", true},
        {"?.TXT", "AB.TXT", false},      {"A?.TXT", "A.TXT", true},  // '?' matches none at the end
        {"A?.TXT", "AB.TXT", true},      {"A?.TXT", "ABC.TXT", false},
        {"A??.T?", "A.T", true},         {"READ*.T?T", "README.TXT", true},
        {"R*ME.TXT", "RX.TXT", true},  // characters after '*' are ignored
        {"readme.txt", "README.TXT", true}, {"README.TXT", "README.TX", false},
        {"VERYLONGNAME.TXT", "VERYLONG.TXT", true},  // cut to 8.3
        {"A*.*", "B.TXT", false},        {"????????.???", "ABCDEFGH.IJK", true},
        {"*.*", ".", true},              {"*", "..", true},
        {".", ".", true},                {".", "..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::detail::matchesForm(dos::detail::patternForm(c.pattern), c.name), c.matches)
            << c.pattern << " vs " << c.name;
}

TEST(DosNames, ValidNamesShowAsTheyAreOthersGetUniqueAliases) {
    // Names already valid in 8.3 form show uppercased, unless that name is taken. Others lose
    // leading dots, spaces and extra dots, have '+' turned into '_', and get a ~n tail that skips
    // names already taken, so photo_album.jpeg becomes ~2 because PHOTO_~1.JPE exists. Entries
    // come back in the order the expected list shows.
    const auto entries = dos::detail::nameEntries({"photo_album.jpeg", "readme.txt", "README.TXT", "My Document.docx",
                                                   ".bashrc", "a+b.c", "PHOTO_~1.JPE", "makefile", "x.y.z", "..."});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"...", "_~1"},                  {".bashrc", "BASHRC~1"},
        {"My Document.docx", "MYDOCU~1.DOC"}, {"PHOTO_~1.JPE", "PHOTO_~1.JPE"},
        {"README.TXT", "README.TXT"},    {"a+b.c", "A_B~1.C"},
        {"makefile", "MAKEFILE"},        {"photo_album.jpeg", "PHOTO_~2.JPE"},
        {"readme.txt", "README~1.TXT"},  {"x.y.z", "XY~1.Z"},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].host, expected[i].first);
        EXPECT_EQ(entries[i].dos, expected[i].second) << entries[i].host;
    }
}

TEST(DosNames, AliasesStayUniqueBeyondNine) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 12; ++i) hosts.push_back("photo_album_" + std::to_string(100 + i) + ".jpeg");
    const auto entries = dos::detail::nameEntries(hosts);
    std::set<std::string> shown;
    for (const auto& entry : entries) {
        EXPECT_TRUE(dos::detail::isDosName(entry.dos)) << entry.dos;
        shown.insert(entry.dos);
    }
    EXPECT_EQ(shown.size(), hosts.size());
    // From ten on, the wider number takes one more character of the base name, keeping it to
    // eight: PHOTO~10.
    EXPECT_EQ(entries[0].dos, "PHOTO_~1.JPE");
    EXPECT_EQ(entries[9].dos, "PHOTO~10.JPE");
}

// A file is written only under its own name: a symbolic link in its place,
// to a file or to nowhere, is read through but never written through.
TEST_F(DosTest, WritesNeverGoThroughASymbolicLink) {
    writeHost("outside.txt", "kept");
    fs::create_symlink(root_ + "/outside.txt", "linked.txt");
    fs::create_symlink(root_ + "/nowhere.txt", "dangling.txt");
    // Reading goes through the link to the file it points to.
    EXPECT_EQ(readAll("LINKED.TXT"), "kept");
    dos::Handle handle = 0;
    EXPECT_EQ(dos::createFile("LINKED.TXT", 0, handle), dos::ACCESS_DENIED);
    EXPECT_EQ(dos::openFile("LINKED.TXT", dos::OPEN_WRITE, handle), dos::ACCESS_DENIED);
    EXPECT_EQ(dos::openFile("LINKED.TXT", dos::OPEN_READ_WRITE, handle), dos::ACCESS_DENIED);
    // The link points to nowhere; creating through it must fail, with whichever error, and must
    // not make the target.
    EXPECT_NE(dos::createFile("DANGLING.TXT", 0, handle), dos::OK);
    EXPECT_NE(dos::createNewFile("dangling.txt", 0, handle), dos::OK);
    EXPECT_EQ(readHost("outside.txt"), "kept");
    EXPECT_FALSE(fs::exists("nowhere.txt"));
}

TEST_F(DosTest, NamesAreFoundCaseInsensitivelyAndNewFilesKeepTheNameGiven) {
    writeHost("tlyt.txt", "settings");
    fs::create_directories("SubDir");
    writeHost("SubDir/Data.Bin", "data");

    EXPECT_EQ(readAll("TLYT.TXT"), "settings");
    EXPECT_EQ(readAll("Tlyt.Txt"), "settings");
    EXPECT_EQ(readAll("subdir\\DATA.BIN"), "data");
    EXPECT_EQ(readAll("SUBDIR/data.bin"), "data");
    // An absolute DOS path with drive letter and a ".." component resolve like relative names.
    EXPECT_EQ(readAll((dosRoot() + "\\SUBDIR\\DATA.BIN").c_str()), "data");
    EXPECT_EQ(readAll((dosRoot() + "\\SUBDIR\\..\\TLYT.TXT").c_str()), "settings");

    std::string host;
    ASSERT_TRUE(dos::hostPath((dosRoot() + "\\subdir\\data.bin").c_str(), host));
    // hostPath gives the host's own spelling of each part, not the case the DOS name used.
    EXPECT_EQ(host, root_ + "/SubDir/Data.Bin");
    EXPECT_FALSE(dos::hostPath("NOSUCH\\FILE.TXT", host));
    ASSERT_TRUE(dos::hostPath("subdir\\new.txt", host));
    // A last part that does not exist yet keeps the case given, while the directories before it
    // take the host's spelling.
    EXPECT_EQ(host, "SubDir/new.txt");

    // Creating an existing name in another case reuses the file.
    dos::Handle handle = 0;
    // createFile with a name that matches an existing file in another case truncates that file
    // instead of creating a second one.
    ASSERT_EQ(dos::createFile("TLYT.TXT", 0, handle), dos::OK);
    dos::closeFile(handle);
    EXPECT_FALSE(fs::exists("TLYT.TXT"));
    EXPECT_EQ(readHost("tlyt.txt"), "");

    // A new file is created with its name as given.
    ASSERT_EQ(dos::createFile("subdir\\Capture.TXT", 0, handle), dos::OK);
    dos::closeFile(handle);
    EXPECT_TRUE(fs::exists("SubDir/Capture.TXT"));
}

TEST_F(DosTest, AliasesAreListedAndOpenTheHostFile) {
    writeHost("photo_album.jpeg", "jpeg bytes");
    writeHost("readme.txt", "read me");
    writeHost("Long Name.text", "long");

    // Long or lowercase host names appear only as their aliases; readme.txt shows as README.TXT
    // because no other name takes that alias here.
    EXPECT_EQ(find("*.*", 0), (std::vector<std::string>{"LONGNA~1.TEX", "PHOTO_~1.JPE", "README.TXT"}));
    EXPECT_EQ(find("*.JPE", 0), (std::vector<std::string>{"PHOTO_~1.JPE"}));
    EXPECT_EQ(readAll("PHOTO_~1.JPE"), "jpeg bytes");
    EXPECT_EQ(readAll("photo_~1.jpe"), "jpeg bytes");
    EXPECT_EQ(readAll("longna~1.tex"), "long");
    // The host name itself works too, in any case.
    EXPECT_EQ(readAll("LONG NAME.TEXT"), "long");

    uint8_t attributes = 0;
    EXPECT_EQ(dos::getAttributes("PHOTO_~1.JPE", attributes), dos::OK);
    // Renaming by alias moves the host file, and the new name is used as given.
    EXPECT_EQ(dos::renameFile("PHOTO_~1.JPE", "PHOTO.JPG"), dos::OK);
    EXPECT_EQ(readHost("PHOTO.JPG"), "jpeg bytes");
    EXPECT_EQ(dos::deleteFile("LONGNA~1.TEX"), dos::OK);
    EXPECT_FALSE(fs::exists("Long Name.text"));
    EXPECT_EQ(find("*.*", 0), (std::vector<std::string>{"PHOTO.JPG", "README.TXT"}));
}

TEST_F(DosTest, SearchSelectsByAttributesAndPath) {
    writeHost("a.txt", "1");
    writeHost("b.doc", "22");
    writeHost(".hidden", "3");
    writeHost("ro.txt", "4");
    chmod("ro.txt", 0444);
    fs::create_directories("Sub/Deeper");
    writeHost("Sub/c.txt", "333");

    // Dot files count as hidden and directories as directories, so neither appears with attribute
    // 0; a file the host made read-only is still listed.
    EXPECT_EQ(find("*.*", 0), (std::vector<std::string>{"A.TXT", "B.DOC", "RO.TXT"}));
    EXPECT_EQ(find("*.*", dos::ATTR_HIDDEN), (std::vector<std::string>{"HIDDEN~1", "A.TXT", "B.DOC", "RO.TXT"}));
    // The directory attribute also brings in the "." and ".." entries.
    EXPECT_EQ(find("*.*", dos::ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "SUB", "A.TXT", "B.DOC", "RO.TXT"}));
    // 27h asks for read-only, hidden, system and archive; HIDDEN~1 has no extension, so "*.TXT"
    // leaves it out.
    EXPECT_EQ(find("*.TXT", 0x27), (std::vector<std::string>{"A.TXT", "RO.TXT"}));
    EXPECT_EQ(find("SUB\\*.*", 0), (std::vector<std::string>{"C.TXT"}));
    // The directory attribute adds directories only when their names fit the pattern, and none
    // here ends in .TXT.
    EXPECT_EQ(find((dosRoot() + "\\sub\\*.TXT").c_str(), dos::ATTR_DIRECTORY), (std::vector<std::string>{"C.TXT"}));
    EXPECT_EQ(find("SUB\\*", dos::ATTR_DIRECTORY), (std::vector<std::string>{".", "..", "DEEPER"}));
    // A name without wildcards finds the directory entry itself, not its contents.
    EXPECT_EQ(find("SUB", dos::ATTR_DIRECTORY), (std::vector<std::string>{"SUB"}));
    EXPECT_EQ(find("*.*", dos::ATTR_VOLUME), (std::vector<std::string>{}));

    dos::FindData found;
    ASSERT_EQ(dos::findFirst("RO.TXT", 0, found), dos::OK);
    EXPECT_EQ(found.size, 1u);
    EXPECT_EQ(found.attributes, dos::ATTR_READ_ONLY | dos::ATTR_ARCHIVE);
    ASSERT_EQ(dos::findFirst("SUB\\C.TXT", 0, found), dos::OK);
    EXPECT_EQ(found.size, 3u);
    EXPECT_EQ(found.attributes, dos::ATTR_ARCHIVE);
    // Once a search has ended, further findNext calls keep returning NO_MORE_FILES.
    EXPECT_EQ(dos::findNext(found), dos::NO_MORE_FILES);
    EXPECT_EQ(dos::findNext(found), dos::NO_MORE_FILES);

    uint8_t attributes = 0;
    EXPECT_EQ(dos::getAttributes("SUB", attributes), dos::OK);
    EXPECT_EQ(attributes, dos::ATTR_DIRECTORY);
    EXPECT_EQ(dos::getAttributes(".HIDDEN", attributes), dos::OK);
    EXPECT_EQ(attributes, dos::ATTR_HIDDEN | dos::ATTR_ARCHIVE);
}

TEST_F(DosTest, ErrorNumbers) {
    writeHost("exists.txt", "x");
    writeHost("ro.txt", "x");
    chmod("ro.txt", 0444);
    fs::create_directories("dir");
    dos::Handle handle = 0;
    dos::FindData found;
    uint8_t attributes = 0;
    struct Case {
        const char* what;
        uint16_t error;
        uint16_t expected;
    };
    // Each call runs as the array is built, in the order listed, and the loop below only compares
    // the results.
    const Case cases[] = {
        {"open missing file", dos::openFile("MISSING.TXT", dos::OPEN_READ, handle), dos::FILE_NOT_FOUND},
        {"open in missing directory", dos::openFile("NODIR\\X.TXT", dos::OPEN_READ, handle), dos::PATH_NOT_FOUND},
        {"open through a file", dos::openFile("EXISTS.TXT\\X", dos::OPEN_READ, handle), dos::PATH_NOT_FOUND},
        {"open a directory", dos::openFile("DIR", dos::OPEN_READ, handle), dos::ACCESS_DENIED},
        {"open with bad access", dos::openFile("EXISTS.TXT", 3, handle), dos::INVALID_ACCESS},
        {"open read-only for writing", dos::openFile("RO.TXT", dos::OPEN_READ_WRITE, handle), dos::ACCESS_DENIED},
        {"open with wildcards", dos::openFile("*.TXT", dos::OPEN_READ, handle), dos::FILE_NOT_FOUND},
        {"open empty name", dos::openFile("DIR\\", dos::OPEN_READ, handle), dos::FILE_NOT_FOUND},
        {"create in missing directory", dos::createFile("NODIR\\X.TXT", 0, handle), dos::PATH_NOT_FOUND},
        {"create over a directory", dos::createFile("DIR", 0, handle), dos::ACCESS_DENIED},
        {"create over read-only", dos::createFile("RO.TXT", 0, handle), dos::ACCESS_DENIED},
        {"create with wildcards", dos::createFile("A*.TXT", 0, handle), dos::PATH_NOT_FOUND},
        {"create new over existing", dos::createNewFile("EXISTS.TXT", 0, handle), dos::FILE_EXISTS},
        {"delete missing", dos::deleteFile("MISSING.TXT"), dos::FILE_NOT_FOUND},
        {"delete in missing directory", dos::deleteFile("NODIR\\X.TXT"), dos::PATH_NOT_FOUND},
        {"delete a directory", dos::deleteFile("DIR"), dos::ACCESS_DENIED},
        {"delete read-only", dos::deleteFile("RO.TXT"), dos::ACCESS_DENIED},
        {"rename missing", dos::renameFile("MISSING.TXT", "NEW.TXT"), dos::FILE_NOT_FOUND},
        {"rename onto existing", dos::renameFile("RO.TXT", "EXISTS.TXT"), dos::ACCESS_DENIED},
        {"rename into missing directory", dos::renameFile("EXISTS.TXT", "NODIR\\X.TXT"), dos::PATH_NOT_FOUND},
        {"attributes of missing", dos::getAttributes("MISSING.TXT", attributes), dos::FILE_NOT_FOUND},
        {"find nothing", dos::findFirst("*.XYZ", 0, found), dos::NO_MORE_FILES},
        {"find in missing directory", dos::findFirst("NODIR\\*.*", 0, found), dos::PATH_NOT_FOUND},
        {"change to missing directory", dos::setCurrentDirectory("NODIR"), dos::PATH_NOT_FOUND},
        {"change to a file", dos::setCurrentDirectory("EXISTS.TXT"), dos::PATH_NOT_FOUND},
        {"close unknown handle", dos::closeFile(17), dos::INVALID_HANDLE},
        {"close a device handle", dos::closeFile(1), dos::INVALID_HANDLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
    EXPECT_TRUE(fs::exists("exists.txt"));
    EXPECT_TRUE(fs::exists("ro.txt"));

    EXPECT_EQ(dos::openFile("MISSING.TXT", dos::OPEN_READ, handle), dos::FILE_NOT_FOUND);
    // extendedError reports the error of the last failed call.
    EXPECT_EQ(dos::extendedError(), dos::FILE_NOT_FOUND);
}

TEST_F(DosTest, HandleErrorNumbers) {
    writeHost("data.txt", "0123456789");
    dos::Handle reader = 0, writer = 0;
    ASSERT_EQ(dos::openFile("DATA.TXT", dos::OPEN_READ, reader), dos::OK);
    ASSERT_EQ(dos::openFile("DATA.TXT", dos::OPEN_WRITE, writer), dos::OK);
    // Handles below 5 belong to the standard devices, so the first file handle is 5.
    EXPECT_GE(reader, 5);
    EXPECT_NE(reader, writer);
    char buffer[16];
    uint16_t done = 99;
    uint32_t position = 0;
    EXPECT_EQ(dos::writeFile(reader, "x", 1, done), dos::ACCESS_DENIED);
    // A refused write sets the count to 0 instead of leaving the caller's 99.
    EXPECT_EQ(done, 0);
    EXPECT_EQ(dos::writeFile(reader, nullptr, 0, done), dos::ACCESS_DENIED);  // no truncating either
    EXPECT_EQ(dos::readFile(writer, buffer, 1, done), dos::ACCESS_DENIED);
    EXPECT_EQ(dos::readFile(40, buffer, 1, done), dos::INVALID_HANDLE);
    EXPECT_EQ(dos::writeFile(0xFFFF, "x", 1, done), dos::INVALID_HANDLE);
    // Seek methods run from 0 to 2; 3 is refused.
    EXPECT_EQ(dos::seekFile(reader, 0, 3, position), dos::INVALID_FUNCTION);
    // Eleven bytes back from the end of a 10-byte file would land before its start, so the seek is
    // refused.
    EXPECT_EQ(dos::seekFile(reader, -11, dos::SEEK_FROM_END, position), dos::INVALID_FUNCTION);
    ASSERT_EQ(dos::seekFile(reader, 4, dos::SEEK_FROM_START, position), dos::OK);
    // From position 4, moving back 5 would reach -1.
    EXPECT_EQ(dos::seekFile(reader, -5, dos::SEEK_FROM_CURRENT, position), dos::INVALID_FUNCTION);
    ASSERT_EQ(dos::seekFile(reader, 0, dos::SEEK_FROM_CURRENT, position), dos::OK);
    EXPECT_EQ(position, 4u) << "a refused seek leaves the position";
    EXPECT_EQ(dos::closeFile(reader), dos::OK);
    EXPECT_EQ(dos::closeFile(reader), dos::INVALID_HANDLE);
    EXPECT_EQ(dos::readFile(reader, buffer, 1, done), dos::INVALID_HANDLE);
    EXPECT_EQ(readHost("data.txt"), "0123456789");
}

TEST_F(DosTest, ReadWriteSeekAndTruncate) {
    dos::Handle handle = 0;
    ASSERT_EQ(dos::createNewFile("NOTES.TXT", 0, handle), dos::OK);
    uint16_t done = 0;
    uint32_t position = 0;
    ASSERT_EQ(dos::writeFile(handle, "hello world", 11, done), dos::OK);
    EXPECT_EQ(done, 11);

    char buffer[32] = {};
    ASSERT_EQ(dos::seekFile(handle, 0, dos::SEEK_FROM_START, position), dos::OK);
    ASSERT_EQ(dos::readFile(handle, buffer, 5, done), dos::OK);
    EXPECT_EQ(std::string(buffer, done), "hello");
    ASSERT_EQ(dos::seekFile(handle, 1, dos::SEEK_FROM_CURRENT, position), dos::OK);
    EXPECT_EQ(position, 6u);
    ASSERT_EQ(dos::readFile(handle, buffer, sizeof buffer, done), dos::OK);
    EXPECT_EQ(std::string(buffer, done), "world");
    ASSERT_EQ(dos::readFile(handle, buffer, sizeof buffer, done), dos::OK);
    EXPECT_EQ(done, 0) << "end of file is a read of nothing";
    ASSERT_EQ(dos::seekFile(handle, -5, dos::SEEK_FROM_END, position), dos::OK);
    // The end is at 11, so 5 back from the end is 6.
    EXPECT_EQ(position, 6u);

    // A write of nothing cuts the file at the position.
    ASSERT_EQ(dos::seekFile(handle, 5, dos::SEEK_FROM_START, position), dos::OK);
    // A write of zero bytes truncates at the position, leaving "hello".
    ASSERT_EQ(dos::writeFile(handle, nullptr, 0, done), dos::OK);
    ASSERT_EQ(dos::seekFile(handle, 0, dos::SEEK_FROM_END, position), dos::OK);
    EXPECT_EQ(position, 5u);

    // Seeking past the end and writing fills the gap with zeros.
    ASSERT_EQ(dos::seekFile(handle, 2, dos::SEEK_FROM_END, position), dos::OK);
    ASSERT_EQ(dos::writeFile(handle, "!", 1, done), dos::OK);
    ASSERT_EQ(dos::closeFile(handle), dos::OK);
    EXPECT_EQ(readHost("NOTES.TXT"), std::string("hello\0\0!", 8));

    // createFile truncates; a read-only attribute leaves the handle writable.
    ASSERT_EQ(dos::createFile("notes.txt", dos::ATTR_READ_ONLY, handle), dos::OK);
    ASSERT_EQ(dos::writeFile(handle, "new", 3, done), dos::OK);
    ASSERT_EQ(dos::closeFile(handle), dos::OK);
    EXPECT_EQ(readHost("NOTES.TXT"), "new");
    uint8_t attributes = 0;
    ASSERT_EQ(dos::getAttributes("NOTES.TXT", attributes), dos::OK);
    EXPECT_EQ(attributes, dos::ATTR_READ_ONLY | dos::ATTR_ARCHIVE);
}

TEST_F(DosTest, FullDiskIsAShortWrite) {
    dos::Handle handle = 0;
    ASSERT_EQ(dos::createFile("BIG.DAT", 0, handle), dos::OK);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A 10-byte file-size limit makes the host write short; SIGXFSZ is ignored so the limit does
    // not end the process.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    uint16_t done = 0;
    const uint16_t error = dos::writeFile(handle, std::string(100, 'x').data(), 100, done);
    const uint16_t again = dos::writeFile(handle, "y", 1, done);
    const uint16_t doneAgain = done;
    // The limit and the signal handler are restored before any check, so a failing expectation
    // cannot leave them changed.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(error, dos::OK);
    EXPECT_EQ(again, dos::OK);
    // A full disk is a short count with no error: the second write reports OK with nothing
    // written.
    EXPECT_EQ(doneAgain, 0);
    dos::closeFile(handle);
    EXPECT_EQ(fs::file_size("BIG.DAT"), 10u);
}

TEST_F(DosTest, FileDateAndTimeRoundTrip) {
    dos::Handle handle = 0;
    ASSERT_EQ(dos::createFile("STAMP.TXT", 0, handle), dos::OK);
    const uint16_t date = dos::packDate(1994, 6, 15);
    const uint16_t time = dos::packTime(13, 45, 31);
    // packDate gives (1994 - 1980) << 9 | 6 << 5 | 15 = 1C00h + C0h + Fh = 1CCFh; packTime gives
    // 13 << 11 | 45 << 5 | 31 / 2 = 6800h + 5A0h + Fh = 6DAFh.
    EXPECT_EQ(date, 0x1CCF);
    EXPECT_EQ(time, 0x6DAF);
    ASSERT_EQ(dos::setFileDateTime(handle, date, time), dos::OK);
    uint16_t gotDate = 0, gotTime = 0;
    ASSERT_EQ(dos::getFileDateTime(handle, gotDate, gotTime), dos::OK);
    EXPECT_EQ(gotDate, date);
    EXPECT_EQ(gotTime, time);
    ASSERT_EQ(dos::closeFile(handle), dos::OK);

    // The host sees the same local time, and so does a search.
    struct stat info {};
    ASSERT_EQ(stat("STAMP.TXT", &info), 0);
    tm local{};
    localtime_r(&info.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 1994);
    EXPECT_EQ(local.tm_mon + 1, 6);
    EXPECT_EQ(local.tm_mday, 15);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 45);
    // DOS times count seconds in pairs, so 31 seconds is stored and read back as 30.
    EXPECT_EQ(local.tm_sec, 30);
    dos::FindData found;
    ASSERT_EQ(dos::findFirst("STAMP.TXT", 0, found), dos::OK);
    EXPECT_EQ(found.date, date);
    EXPECT_EQ(found.time, time);

    // Host times outside DOS's range are clamped to it.
    const timespec old[2] = {{0, UTIME_OMIT}, {0, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "STAMP.TXT", old, 0), 0);
    ASSERT_EQ(dos::findFirst("STAMP.TXT", 0, found), dos::OK);
    EXPECT_EQ(found.date, dos::packDate(1980, 1, 1));
    EXPECT_EQ(found.time, 0);
}

TEST_F(DosTest, RenameMovesAndChangesCase) {
    writeHost("file.txt", "content");
    fs::create_directories("Sub");
    // Renaming a file to its own name succeeds and leaves it in place.
    EXPECT_EQ(dos::renameFile("file.txt", "file.txt"), dos::OK);
    EXPECT_TRUE(fs::exists("file.txt"));
    // A rename that changes only case renames the host file, and the old spelling is gone.
    EXPECT_EQ(dos::renameFile("FILE.TXT", "File.Txt"), dos::OK);
    EXPECT_EQ(readHost("File.Txt"), "content");
    EXPECT_FALSE(fs::exists("file.txt"));
    EXPECT_EQ(dos::renameFile("FILE.TXT", "SUB\\MOVED.TXT"), dos::OK);
    EXPECT_EQ(readHost("Sub/MOVED.TXT"), "content");
    // Directories can be renamed too, and their contents move with them.
    EXPECT_EQ(dos::renameFile("SUB", "FOLDER"), dos::OK);
    EXPECT_EQ(readAll("FOLDER\\MOVED.TXT"), "content");
}

TEST_F(DosTest, CurrentDirectoryAndFreeSpace) {
    EXPECT_EQ(dos::currentDrive(), 'C');
    std::string directory;
    ASSERT_EQ(dos::getCurrentDirectory(directory), dos::OK);
    // getCurrentDirectory gives the path without drive letter and leading backslash.
    EXPECT_EQ("C:\\" + directory, dosRoot());

    fs::create_directories("Work Dir/Inner");
    writeHost("Work Dir/Inner/f.txt", "inner");
    ASSERT_EQ(dos::setCurrentDirectory("work dir\\INNER"), dos::OK);
    ASSERT_EQ(dos::getCurrentDirectory(directory), dos::OK);
    // The directory was entered with other case, yet the path shows the host's own spelling.
    EXPECT_EQ("C:\\" + directory, dosRoot() + "\\Work Dir\\Inner");
    EXPECT_EQ(readAll("F.TXT"), "inner");
    ASSERT_EQ(dos::setCurrentDirectory("..\\.."), dos::OK);
    ASSERT_EQ(dos::getCurrentDirectory(directory), dos::OK);
    EXPECT_EQ("C:\\" + directory, dosRoot());
    ASSERT_EQ(dos::setCurrentDirectory("C:\\"), dos::OK);
    ASSERT_EQ(dos::getCurrentDirectory(directory), dos::OK);
    // At the root of the drive the current directory is the empty string.
    EXPECT_EQ(directory, "");
    ASSERT_EQ(dos::setCurrentDirectory(dosRoot().c_str()), dos::OK);

    uint32_t bytes = 0;
    ASSERT_EQ(dos::freeDiskSpace(bytes), dos::OK);
    EXPECT_GT(bytes, 0u);
    // The free byte count must be positive and fit in 31 bits.
    EXPECT_LE(bytes, 0x7FFFFFFFu);
}

TEST_F(DosTest, HandlesRunOutAndResetClosesThem) {
    writeHost("f.txt", "x");
    dos::Handle handle = 0;
    int opened = 0;
    while (dos::openFile("F.TXT", dos::OPEN_READ, handle) == dos::OK) ++opened;
    // 35 file handles can be open at once; the 36th open fails and sets the extended error.
    EXPECT_EQ(opened, 35);
    EXPECT_EQ(dos::extendedError(), dos::TOO_MANY_OPEN_FILES);
    EXPECT_EQ(dos::createFile("G.TXT", 0, handle), dos::TOO_MANY_OPEN_FILES);
    // The failed create must not leave a host file behind.
    EXPECT_FALSE(fs::exists("G.TXT"));
    dos::resetDos();
    EXPECT_EQ(dos::openFile("F.TXT", dos::OPEN_READ, handle), dos::OK);
    // resetDos closes every handle, so the next open gets the first file handle, 5, again.
    EXPECT_EQ(handle, 5);
}

TEST_F(DosTest, SpecialHostFilesAreNotOpened) {
    ASSERT_EQ(mkfifo("pipe", 0666), 0);
    dos::Handle handle = 0;
    EXPECT_EQ(dos::openFile("PIPE", dos::OPEN_READ, handle), dos::ACCESS_DENIED);
    EXPECT_EQ(dos::createFile("PIPE", 0, handle), dos::ACCESS_DENIED);
    EXPECT_EQ(dos::deleteFile("PIPE"), dos::ACCESS_DENIED);
    // Even 37h, which adds the directory attribute to 27h, lists only "." and ".."; the FIFO never
    // appears.
    EXPECT_EQ(find("*.*", 0x37), (std::vector<std::string>{".", ".."}));
}

}  // namespace
