#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "platform/core/system_log.h"
#include "platform/qt/recent_documents.h"
#include "support/named_pipe.h"
#include "support/permission_bits.h"
#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// GLib's own bookmark-file reader (what GTK's file dialogs and file managers
// use), through ctypes: every bookmark with its MIME type, title and
// applications; "unreadable" when GLib refuses the file. The URI GLib makes
// of a path (its bytes, UTF-8 or not) comes along under "uriOf".
const char* glibReader = R"(
import ctypes, json, sys
g = ctypes.CDLL('libglib-2.0.so.0')
g.g_bookmark_file_new.restype = ctypes.c_void_p
g.g_bookmark_file_load_from_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
g.g_bookmark_file_get_uris.restype = ctypes.POINTER(ctypes.c_char_p)
g.g_bookmark_file_get_uris.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t)]
for name in ('g_bookmark_file_get_mime_type', 'g_bookmark_file_get_title'):
    getattr(g, name).restype = ctypes.c_char_p
    getattr(g, name).argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
g.g_bookmark_file_get_applications.restype = ctypes.POINTER(ctypes.c_char_p)
g.g_bookmark_file_get_applications.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_size_t), ctypes.c_void_p]
g.g_bookmark_file_get_application_info.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
    ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_uint), ctypes.c_void_p, ctypes.c_void_p]
g.g_filename_to_uri.restype = ctypes.c_char_p
g.g_filename_to_uri.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
arguments = json.loads(sys.argv[1])
result = {'uriOf': g.g_filename_to_uri(bytes.fromhex(arguments['path']), None, None).decode()}
bookmarks = g.g_bookmark_file_new()
if not g.g_bookmark_file_load_from_file(bookmarks, arguments['store'].encode(), None):
    result['unreadable'] = True
else:
    count = ctypes.c_size_t()
    uris = g.g_bookmark_file_get_uris(bookmarks, ctypes.byref(count))
    for i in range(count.value):
        uri = uris[i]
        entry = {'mime': (g.g_bookmark_file_get_mime_type(bookmarks, uri, None) or b'').decode(),
                 'title': (g.g_bookmark_file_get_title(bookmarks, uri, None) or b'').decode(), 'apps': {}}
        n = ctypes.c_size_t()
        apps = g.g_bookmark_file_get_applications(bookmarks, uri, ctypes.byref(n), None)
        for j in range(n.value):
            execute = ctypes.c_char_p(); times = ctypes.c_uint()
            g.g_bookmark_file_get_application_info(bookmarks, uri, apps[j], ctypes.byref(execute), ctypes.byref(times), None, None)
            entry['apps'][apps[j].decode()] = {'exec': execute.value.decode(), 'count': times.value}
        result[uri.decode()] = entry
print(json.dumps(result))
)";

nlohmann::json readWithGLib(const fs::path& document) {
    const nlohmann::json arguments = {{"store", RecentDocuments::storePath()->string()},
                                      {"path", test::hexEncoded(document.native())}};
    return nlohmann::json::parse(test::runPython(glibReader, arguments.dump()));
}

class RecentDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(*RecentDocuments::storePath());
        fs::create_directories(folder);
        std::ofstream(movie) << "a movie";
    }

    const fs::path folder = test::TempHome::path() / "Movies";
    const fs::path movie = folder / "Day at the sea – 1 & 2.mp4";
};

TEST_F(RecentDocumentsTest, RecordsAndFreshensADocument) {
    ASSERT_TRUE(RecentDocuments::add(movie));
    EXPECT_EQ(fs::status(*RecentDocuments::storePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    nlohmann::json read = readWithGLib(movie);
    ASSERT_FALSE(read.contains("unreadable"));
    const std::string uri = read["uriOf"];
    ASSERT_TRUE(read.contains(uri)) << read.dump();
    EXPECT_EQ(read[uri]["mime"], "video/mp4");
    EXPECT_EQ(read[uri]["apps"]["Quillframe"]["count"], 1);
    EXPECT_EQ(read[uri]["apps"]["Quillframe"]["exec"], "quillframe " + uri);

    ASSERT_TRUE(RecentDocuments::add(movie));
    read = readWithGLib(movie);
    EXPECT_EQ(read[uri]["apps"]["Quillframe"]["count"], 2);
    EXPECT_EQ(read.size(), 2u);  // the URI of the path, and one bookmark
}

TEST_F(RecentDocumentsTest, KeepsOtherApplicationsEntries) {
    const std::string others = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/someone/notes.txt" added="2024-03-01T09:00:00.000000Z" modified="2024-03-01T09:00:00.000000Z" visited="2024-03-01T09:00:00.000000Z">
    <title>Notes</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups><bookmark:group>Editors</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;gnome-text-editor %u&apos;" modified="2024-03-01T09:00:00.000000Z" count="4"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";
    std::ofstream(*RecentDocuments::storePath()) << others;
    ASSERT_TRUE(RecentDocuments::add(movie));
    const nlohmann::json read = readWithGLib(movie);
    ASSERT_FALSE(read.contains("unreadable"));
    const auto& notes = read["file:///home/someone/notes.txt"];
    EXPECT_EQ(notes["title"], "Notes");
    EXPECT_EQ(notes["mime"], "text/plain");
    EXPECT_EQ(notes["apps"]["Text Editor"]["count"], 4);
    EXPECT_EQ(read[read["uriOf"].get<std::string>()]["apps"]["Quillframe"]["count"], 1);
}

TEST_F(RecentDocumentsTest, ALinkedListIsWrittenThroughAndStaysALink) {
    // A dotfile manager's layout: the list links into a folder of its own.
    const fs::path store = *RecentDocuments::storePath();
    ASSERT_TRUE(RecentDocuments::add(movie));
    const fs::path dotfiles = test::freshFolder("dotfiles-recent");
    fs::rename(store, dotfiles / "recently-used.xbel");
    fs::create_symlink(dotfiles / "recently-used.xbel", store);

    const fs::path other = folder / "second.mp4";
    std::ofstream(other) << "another movie";
    ASSERT_TRUE(RecentDocuments::add(other));
    EXPECT_TRUE(fs::is_symlink(store));
    const nlohmann::json read = readWithGLib(other);
    ASSERT_FALSE(read.contains("unreadable"));
    EXPECT_EQ(read.size(), 3u);  // the URI of the path, and both bookmarks
    EXPECT_TRUE(read.contains(read["uriOf"].get<std::string>()));
    EXPECT_TRUE(fs::exists(dotfiles / ".recently-used.xbel.lock"));
    fs::remove(store);
}

TEST_F(RecentDocumentsTest, LeavesAFileItCannotReadAlone) {
    const std::string damaged = "<xbel version=\"1.0\"><bookmark href=";
    std::ofstream(*RecentDocuments::storePath()) << damaged;
    EXPECT_FALSE(RecentDocuments::add(movie));
    EXPECT_EQ(test::readFile(*RecentDocuments::storePath()), damaged);
}

// A list that is no regular file (a pipe would hold the opening of a movie
// for good, a link to /dev/zero never ends), one longer than the desktop
// keeps, and one that may not be opened are neither read nor written: each
// is left as it is, and the log says why.
TEST_F(RecentDocumentsTest, LeavesAListThatIsNoRegularFileOrIsNotItsToReadAlone) {
    const fs::path store = *RecentDocuments::storePath();
    std::optional<test::NamedPipe> pipe;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;
    };
    const Case cases[] = {
        {"a named pipe", [&] { pipe.emplace(store); }, "not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", store); }, "not a regular file"},
        {"a list longer than 16 MiB",
         [&] { std::ofstream(store) << "<xbel version=\"1.0\">" << std::string(std::size_t{16} << 20, ' '); },
         "larger than it may be"},
        {"a list that may not be opened",
         [&] {
             std::ofstream(store) << "<xbel version=\"1.0\"/>";
             fs::permissions(store, fs::perms::none);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(store);
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(store.c_str(), &before), 0);
        std::vector<std::string> logged;
        {
            const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
            const test::PermissionBitsHold hold;  // also when the tests run as root
            EXPECT_FALSE(RecentDocuments::add(movie));
        }
        EXPECT_EQ(logged,
                  std::vector<std::string>{"The list of recent documents cannot be read (" +
                                           std::string(c.why) + "); it is left as it is: " + store.string()});
        struct stat after {};
        ASSERT_EQ(::lstat(store.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        if (pipe) {
            EXPECT_FALSE(pipe->readerCame());
        }
        pipe.reset();
    }
    fs::remove(store);
}

// The document's type comes from its name and its beginning, read through
// the file's own name (bytes that are no UTF-8 too) and only from a regular
// file: a document that has become a pipe is not read.
TEST_F(RecentDocumentsTest, TypesADocumentByItsNameAndItsBeginningWithoutWaitingOnIt) {
    const test::NamedPipe piped(folder / "piped.mkv");
    ASSERT_TRUE(RecentDocuments::add(piped.path()));
    EXPECT_FALSE(piped.readerCame());

    // No extension, and a name in Latin-1: the content tells.
    const fs::path unnamed = folder / "caf\xe9 movie";
    const std::string mp4Head = std::string(3, '\0') + "\x18" + "ftypmp42";
    std::ofstream(unnamed, std::ios::binary) << mp4Head << std::string(52, '\0');
    ASSERT_TRUE(RecentDocuments::add(unnamed));
    const nlohmann::json typed = readWithGLib(unnamed);
    EXPECT_EQ(typed[typed["uriOf"].get<std::string>()]["mime"], "video/mp4") << typed.dump();
}

}  // namespace
}  // namespace qf
