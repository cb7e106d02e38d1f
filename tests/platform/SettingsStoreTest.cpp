/*
 * Checks the settings store against real SQLite files in a temporary folder. Most checks follow
 * one path: a store writes and is closed or saved, the file or its folder may be spoiled, and
 * another store opened on the same folder shows what really reached the disk. What would affect
 * the whole process, such as given-up privileges, a replaced SQLite file layer or a rival copy of
 * the game, runs in a forked child that reports back through its exit code. The log is shared by
 * the process, so tests clear it before the step whose messages they look for.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/Log.h"

namespace busline {
namespace {
namespace fs = std::filesystem;

// The default file system of SQLite, with a switch that makes every write fail
// as a full disk does.
struct FullDisk {
    // Read at each write, so a test can fill and empty the disk while a store stays open.
    static inline bool full = false;
    // Static because SQLite keeps the pointer it is given at registration and goes on using it.
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_vfs* real = nullptr;
    // Databases and journals are served by different method tables.
    static constexpr size_t kTables = 4;
    // Slot i here holds the original table of the patched copy in methods[i]; the two arrays must
    // stay in step.
    static inline const sqlite3_io_methods* realMethods[kTables] = {};
    static inline sqlite3_io_methods methods[kTables] = {};

    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        // A file patched by open points into methods, so the pointer difference is its slot: a
        // file with &methods[1] writes through realMethods[1]. Other calls, such as reads and
        // syncs, go straight to the entries copied from the real table.
        const sqlite3_io_methods* real = realMethods[size_t(f->pMethods - methods)];
        return full ? SQLITE_FULL : real->xWrite(f, data, amount, offset);
    }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
        // The real layer gets its own pointer, not the wrapper's. The file object has room for it
        // because install copied the real layer's sizes along with the rest.
        const int rc = real->xOpen(real, name, f, flags, out);
        // A failed open can leave no method table to patch.
        if (rc != SQLITE_OK || !f->pMethods) return rc;
        // The first file of a kind claims the first empty slot and matches it at once. With a
        // database in slot 0, a journal with another table passes over that slot and claims slot
        // 1; later files of either kind find their slot again.
        for (size_t i = 0; i < kTables; ++i) {
            if (!realMethods[i]) {
                realMethods[i] = f->pMethods;
                methods[i] = *f->pMethods;
                methods[i].xWrite = write;
            }
            if (realMethods[i] == f->pMethods) {
                f->pMethods = &methods[i];
                break;
            }
        }
        return rc;
    }
    // Becomes the process's default; for a child process of a test only.
    static void install() {
        // The lookup must come before the registration, and install must run once per process: a
        // later lookup would return this wrapper as the real layer, and open would call itself.
        // Stores opened before it keep the layer they have.
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "full-disk";
        vfs.xOpen = open;
        sqlite3_vfs_register(&vfs, 1);
    }
};

// Gives each test a folder of its own, removed afterwards, and the tools to look at the store's
// files from outside.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "busline-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp replaces the X characters in place, so pattern now holds the name of the folder
        // it made.
        dir = pattern;
        Log::setEcho(false);
        Log::clear();
    }
    void TearDown() override {
        std::error_code ec;
        // Some tests take write permission from the folder, and its contents could not be deleted
        // without it. The error codes keep a failed cleanup from throwing.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
        Log::setEcho(true);
    }

    std::string file() const { return (fs::path(dir) / "settings.db").string(); }

    // True if one line of exactly this level contains the part; an empty part matches every line
    // of the level.
    static bool logged(LogLevel level, const std::string& part) {
        for (const LogLine& line : Log::lines())
            if (line.level == level && line.text.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<fs::path> damagedFiles() const {
        std::vector<fs::path> found;
        for (const auto& item : fs::directory_iterator(dir)) {
            const std::string name = item.path().filename().string();
            // SQLite's companion files carry the database's name plus a suffix. Leaving them out
            // makes the count one per database moved aside.
            const bool journal =
                name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
            if (name.starts_with("settings.db.damaged-") && !journal) found.push_back(item.path());
        }
        // Directory order is unspecified; sorting makes the result repeatable.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Binary mode keeps the bytes as they are for comparison. A file that cannot be opened reads
    // as empty.
    static std::string readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Permission checks do not apply to root, so as root the body runs in a
    // child process that has given up its privileges.
    static void runUnprivileged(const std::function<void()>& body) {
        // In a child, what the body changes in memory, the log included, is lost to the parent, so
        // the body must do its own log checks. Changes on disk remain.
        if (geteuid() != 0) {
            body();
            return;
        }
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group goes first: once the user has been given up, the process may no longer
            // change its group.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            body();
            // Ends the child here, without running the rest of the test a second time.
            // Expectations that failed in it reach the parent as exit code 1.
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (see above)";
    }

    // Runs SQL on a database file of our own making, outside the store.
    static void sql(const std::string& file, const char* statements) {
        // Closing the last connection also folds a write-ahead log back into the database, so
        // afterwards the file alone holds what the statements wrote.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "") << " in " << statements;
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // SQLite's full check of a file, its findings joined.
    static std::string integrityOf(const std::string& file) {
        // Returns "ok" for a sound file and an empty string if it cannot be opened. If the
        // statement cannot be prepared it stays null, which ends the loop at once and is harmless
        // to finalize.
        sqlite3* db = nullptr;
        std::string found;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                found += (found.empty() ? "" : "; ") +
                         std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        // Needed after a failed open too, since SQLite usually hands out a handle even then.
        sqlite3_close(db);
        return found;
    }

    std::string dir;
};

TEST_F(SettingsStoreTest, FreshStoreReadsDefaults) {
    SettingsStore store(dir);
    EXPECT_TRUE(store.healthy());
    EXPECT_EQ(store.path(), file());
    EXPECT_TRUE(fs::exists(file()));
    for (const char* key :
         {"TotalCash", "drop1", "ProfilePanel", "SelectedProfile", "SelectedFlag"}) {
        // Read before hasKey on purpose: asking for a missing key must not create it.
        EXPECT_EQ(store.getInt(key), 0) << key;
        EXPECT_FALSE(store.hasKey(key)) << key;
    }
    EXPECT_EQ(store.getInt("TotalCash", 250), 250);
    EXPECT_EQ(store.getString("PlayerName", "No Name"), "No Name");
    EXPECT_EQ(store.getString("PlayerGender"), "");
    EXPECT_FALSE(store.hasPendingWrites());
}

TEST_F(SettingsStoreTest, CreatesMissingFolders) {
    const std::string nested = (fs::path(dir) / "a" / "b").string();
    SettingsStore store(nested);
    EXPECT_TRUE(store.healthy());
    store.setInt("TotalCash", 3);
    store.save();
    EXPECT_TRUE(fs::exists(fs::path(nested) / "settings.db"));
}

// Every way a value becomes durable, with values that stress the encoding.
TEST_F(SettingsStoreTest, ValuesSurviveReopen) {
    // Besides the limits of int, the keys hold quotes, wildcards and whole SQL statements. Each
    // must come back under exactly the same key, which fails if a key is ever pasted into SQL
    // text.
    const std::vector<std::pair<std::string, int>> ints = {
        {"TotalCash", 1500},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"zero", 0},
        {"negative", -100},
        {"'; DROP TABLE settings; --", 7},
        {"key \"quoted\" 'twice'", 8},
        {"", 9},
        {"Robert'); DELETE FROM settings WHERE ('1'='1", 10},
        {"%_*?", 11}};
    // The string with zero bytes is built with its length, 5; a store that stopped at the first
    // zero byte would give back "a". The long one is 1 MiB plus three characters, so a cut at the
    // end shows.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"PlayerName", "Zoë Ødegård — 東京 🚌"},      {"PlayerGender", ""},
        {"long", std::string(1 << 20, 'x') + "end"}, {"nul", std::string("a\0b\0c", 5)},
        {"sql", "x'); DROP TABLE settings; --"},     {"ключ", "значение"}};

    enum class Durable { Save, FlushIfDue, Destructor };
    for (Durable how : {Durable::Save, Durable::FlushIfDue, Durable::Destructor}) {
        SCOPED_TRACE(int(how));
        // Removes the folder itself as well, so the store of each round has to make it again.
        fs::remove_all(dir);
        {
            SettingsStore store(dir);
            for (const auto& [key, value] : ints) store.setInt(key, value);
            for (const auto& [key, value] : strings) store.setString(key, value);
            EXPECT_TRUE(store.hasPendingWrites());
            if (how == Durable::Save) store.save();
            // With a greatest age of zero, whatever is pending is due at once.
            if (how == Durable::FlushIfDue) store.flushIfDue(0.0);
            // The destructor writes when the block closes, so in that round the values are still
            // pending here.
            if (how != Durable::Destructor) {
                EXPECT_FALSE(store.hasPendingWrites());
            }
            EXPECT_TRUE(store.healthy());
        }
        SettingsStore reopened(dir);
        EXPECT_TRUE(reopened.healthy());
        // 42 is not among the stored values. With the usual default of 0, a lost "zero" key would
        // pass unnoticed.
        for (const auto& [key, value] : ints) EXPECT_EQ(reopened.getInt(key, 42), value) << key;
        for (const auto& [key, value] : strings) {
            EXPECT_TRUE(reopened.getString(key, "?") == value)
                << key;  // no dump of the 1 MB string
        }
        EXPECT_FALSE(logged(LogLevel::Error, ""));
    }
}

TEST_F(SettingsStoreTest, OverwritesKeepTheLastValue) {
    {
        // Covers three kinds of overwriting: 2 replaces a saved value, 3 replaces one still
        // pending, and 4 is left to the destructor.
        SettingsStore store(dir);
        store.setInt("TotalCash", 1);
        store.save();
        store.setInt("TotalCash", 2);
        store.setInt("TotalCash", 3);
        store.save();
        store.setInt("TotalCash", 4);
    }
    SettingsStore store(dir);
    EXPECT_EQ(store.getInt("TotalCash"), 4);
}

TEST_F(SettingsStoreTest, KeyHoldsOneType) {
    {
        SettingsStore store(dir);
        store.setString("a", "123");
        // Text that looks like a number is not converted: the integer read gives the default and
        // leaves the string as it was.
        EXPECT_EQ(store.getInt("a", -1), -1);
        EXPECT_EQ(store.getString("a"), "123");
        store.setInt("b", 5);
        EXPECT_EQ(store.getString("b", "none"), "none");
        store.setInt("c", 5);
        store.setString("c", "now a string");  // replaces the integer
        EXPECT_EQ(store.getInt("c", -1), -1);
        EXPECT_TRUE(store.hasKey("a"));
        EXPECT_TRUE(store.hasKey("b"));
    }
    SettingsStore store(dir);
    // The same questions again after reopening, since the type has to be kept on disk and not just
    // in memory.
    EXPECT_EQ(store.getInt("a", -1), -1);
    EXPECT_EQ(store.getString("b", "none"), "none");
    EXPECT_EQ(store.getString("c"), "now a string");
    EXPECT_EQ(store.getInt("c", -1), -1);
}

TEST_F(SettingsStoreTest, UnsavedValueIsReadAtOnceAndWrittenWithinTheAge) {
    SettingsStore store(dir);
    store.setInt("TotalCash", 10);
    EXPECT_EQ(store.getInt("TotalCash"), 10);
    EXPECT_TRUE(store.hasPendingWrites());

    store.flushIfDue(0.6);  // not due yet
    EXPECT_TRUE(store.hasPendingWrites());
    // A second store sees what is on the disk, so its default of -1 proves that the first flush
    // wrote nothing.
    EXPECT_EQ(SettingsStore(dir).getInt("TotalCash", -1), -1);

    // The value is now about 0.35 s old, less than the 0.6 s passed in, and still has to be
    // written. The argument is the greatest age a value may reach unsaved, so the store writes
    // ahead of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    store.flushIfDue(0.6);
    EXPECT_FALSE(store.hasPendingWrites());
    EXPECT_EQ(SettingsStore(dir).getInt("TotalCash", -1), 10);

    store.setInt("TotalCash", 10);  // unchanged: nothing to write
    EXPECT_FALSE(store.hasPendingWrites());
}

// A cash count rewrites the key every frame; the writes must not keep
// postponing each other.
TEST_F(SettingsStoreTest, ValueRewrittenEveryFrameStillReachesTheDisk) {
    SettingsStore store(dir);
    SettingsStore reader(dir);
    // Much longer than the 2 ms between two sets. If every set restarted the clock, no flush in
    // the loop would ever be due.
    const double maxAge = 0.4;
    const auto start = std::chrono::steady_clock::now();
    int cash = 0;
    std::vector<std::pair<std::chrono::steady_clock::time_point, int>> history;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900)) {
        store.setInt("TotalCash", ++cash);
        history.emplace_back(std::chrono::steady_clock::now(), cash);
        store.flushIfDue(maxAge);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto now = std::chrono::steady_clock::now();
    // The history is in order of time, so the last match is the newest value older than 0.4 s. The
    // loop lasts 0.9 s, which leaves roughly its first half second to be found.
    int mustHave = 0;
    for (const auto& [when, value] : history)
        if (now - when > std::chrono::duration<double>(maxAge)) mustHave = value;
    ASSERT_GT(mustHave, 0);
    // At least, not equal: a later flush may have stored a newer count. The writing store is still
    // open, so its destructor has not helped.
    EXPECT_GE(SettingsStore(dir).getInt("TotalCash"), mustHave);
}

struct DamageCase {
    const char* name;
    std::function<void(const std::string& file)> damage;
};

TEST_F(SettingsStoreTest, DamagedFileIsMovedAsideAndDefaultsUsed) {
    const std::vector<DamageCase> cases = {
        {"garbage",
         [](const std::string& file) {
             // Replaces the whole file, header included, with a fixed pattern, so a failure can be
             // repeated.
             std::ofstream out(file, std::ios::binary | std::ios::trunc);
             for (int i = 0; i < 5000; ++i) out.put(char((i * 7919) % 251));
         }},
        {"garbage after a valid header",
         [](const std::string& file) {
             std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
             // Opened without truncation, the file keeps its first 4096 bytes, and with them the
             // SQLite header; the damage covers bytes 4096 to 12287.
             io.seekp(4096);
             for (int i = 0; i < 8192; ++i) io.put(char((i * 31) % 256));
         }},
        {"truncated",
         [](const std::string& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"not our layout",
         [](const std::string& file) {
             // A sound database whose settings table has other columns.
             fs::remove(file);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE settings (name TEXT, value BLOB)", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Files moved aside by the previous case go too, otherwise the count of one below would
        // not hold.
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            SettingsStore store(dir);
            store.setInt("TotalCash", 900);
            // 200 strings of 200 characters are about 40 KB, enough to spread the table over many
            // pages.
            for (int i = 0; i < 200; ++i)
                store.setString("filler" + std::to_string(i), std::string(200, 'f'));
        }
        c.damage(file());
        // Taken after the damage, because the file has to be moved aside exactly as the store
        // found it.
        const std::string damagedBytes = readBytes(file());
        Log::clear();

        SettingsStore store(dir);
        EXPECT_TRUE(store.healthy());
        EXPECT_EQ(store.getInt("TotalCash"), 0);
        EXPECT_FALSE(store.hasKey("filler1"));
        EXPECT_TRUE(logged(LogLevel::Error, "damaged"));
        const auto moved = damagedFiles();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(readBytes(moved[0]) == damagedBytes) << "the damaged file was changed";

        // The replacement has to be a working store: it takes a value, and opening it again moves
        // nothing more aside.
        store.setInt("TotalCash", 5);
        store.save();
        EXPECT_EQ(SettingsStore(dir).getInt("TotalCash"), 5);
        EXPECT_EQ(damagedFiles().size(), 1u);
    }
}

// Someone else's database at our path is theirs: it is moved aside byte for
// byte, never given our table or our journal mode. A database with no tables
// at all holds nothing to lose, and is what a first launch killed early leaves.
TEST_F(SettingsStoreTest, ForeignDatabaseIsMovedAsideUntouched) {
    struct Case {
        const char* name;
        const char* statements;
        bool foreign;
    };
    // Any table or view marks a database as someone else's. Setting user_version changes a number
    // in the header but adds no table, so that file is taken over in place.
    const std::vector<Case> cases = {
        {"another program's table",
         "CREATE TABLE people (name TEXT); INSERT INTO people "
         "VALUES ('Ana')",
         true},
        {"another program's tables, write-ahead logged",
         "PRAGMA journal_mode = WAL; CREATE TABLE scores (a INTEGER); CREATE INDEX byA ON "
         "scores (a); INSERT INTO scores VALUES (3)",
         true},
        {"a view alone", "CREATE VIEW settingsView AS SELECT 1 AS one", true},
        {"no tables at all", "PRAGMA user_version = 3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        sql(file(), c.statements);
        const std::string before = readBytes(file());
        Log::clear();
        {
            SettingsStore store(dir);
            EXPECT_TRUE(store.healthy());
            EXPECT_EQ(store.notice(), "");
            // Comparing the two flags checks both directions: the error must be logged for a
            // foreign file and must be absent for the bare one.
            EXPECT_EQ(logged(LogLevel::Error, "is not a settings file of this game"), c.foreign);
            store.setInt("TotalCash", 40);
            store.save();
        }
        EXPECT_EQ(SettingsStore(dir).getInt("TotalCash"), 40);
        const auto moved = damagedFiles();
        if (!c.foreign) {
            EXPECT_TRUE(moved.empty());
            continue;
        }
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(readBytes(moved[0]) == before) << "the foreign database was changed";
        // With no journal beside it, the moved file is the whole foreign database, and the byte
        // comparison above covers everything in it.
        for (const char* suffix : {"-wal", "-journal"})
            EXPECT_FALSE(fs::exists(moved[0].string() + suffix)) << suffix;
    }
}

// A damaged file gives up every value that still reads before it is moved
// aside; a player whose rows all read keeps all of them and hears nothing.
TEST_F(SettingsStoreTest, DamagedFileKeepsEveryValueThatStillReads) {
    // everyRowReads decides two expectations at once: whether all 200 fillers come back and
    // whether the player is told nothing.
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> damage;
        bool everyRowReads;
    };
    const std::vector<Case> cases = {
        {"pages that are never used",
         [](const std::string& file) {
             // Freed pages that the file's header forgets: integrity_check reports
             // "Page N is never used", the table itself is sound.
             sql(file,
                 "CREATE TABLE junk (x); INSERT INTO junk VALUES (zeroblob(20000)); "
                 "DROP TABLE junk");
             std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
             // In SQLite's file header, bytes 32 to 39 hold the first free page and the number of
             // free pages. Zeroed, they claim there are none, while the pages of the dropped table
             // are still in the file.
             io.seekp(32);
             for (int i = 0; i < 8; ++i) io.put('\0');
         },
         true},
        {"a damaged page amid the rows",
         [](const std::string& file) {
             // The middle leaf of the table: rows before and after it still read.
             std::vector<int> leaves;
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                       SQLITE_OK);
             sqlite3_stmt* stmt = nullptr;
             // dbstat lists the pages a table occupies; the SQLite in use must be built with it,
             // or this assertion fails.
             ASSERT_EQ(sqlite3_prepare_v2(db,
                                          "SELECT pageno FROM dbstat WHERE name = 'settings' "
                                          "AND pagetype = 'leaf' ORDER BY pageno",
                                          -1, &stmt, nullptr),
                       SQLITE_OK);
             while (sqlite3_step(stmt) == SQLITE_ROW) leaves.push_back(sqlite3_column_int(stmt, 0));
             sqlite3_finalize(stmt);
             sqlite3_close(db);
             // With five or more leaves, the middle one has intact leaves on both sides.
             ASSERT_GE(leaves.size(), 5u);
             std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
             // SQLite numbers pages from 1, so page p starts at (p - 1) * 4096; leaf page 7 starts
             // at byte 24576. Exactly that page is overwritten.
             io.seekp(std::streamoff(leaves[leaves.size() / 2] - 1) * 4096);
             for (int i = 0; i < 4096; ++i) io.put(char((i * 31) % 256));
         },
         false},
        {"a key index that has lost a row",
         [](const std::string& file) {
             // The index entry of "TotalCash" names another key: quick_check
             // sees nothing wrong, and a write of the key through the index
             // would add a second row instead of replacing the first.
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                       SQLITE_OK);
             sqlite3_stmt* stmt = nullptr;
             sqlite3_prepare_v2(db,
                                "SELECT rootpage FROM sqlite_schema WHERE name = "
                                "'sqlite_autoindex_settings_1'",
                                -1, &stmt, nullptr);
             ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
             const size_t page = size_t(sqlite3_column_int(stmt, 0));
             sqlite3_finalize(stmt);
             sqlite3_close(db);
             std::string bytes = readBytes(file);
             // The search starts at the index's own page because the same text also stands in the
             // table's row, which must stay intact. Not finding it gives the largest size_t, so
             // the next assertion catches that as well.
             const size_t entry = bytes.find("TotalCash", (page - 1) * 4096);
             ASSERT_LT(entry, page * 4096) << "the index is not on one page";
             // Turns the entry into "TotalCasi". The length is unchanged and the entry still sorts
             // between "PlayerName" and the fillers, so the index looks well formed and just
             // disagrees with the table.
             bytes[entry + 8] = 'i';
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            SettingsStore store(dir);
            store.setInt("TotalCash", 900);
            store.setString("PlayerName", "Ana");
            for (int i = 0; i < 200; ++i)
                store.setString("filler" + std::to_string(i), std::string(200, 'f'));
        }
        c.damage(file());
        const std::string damagedBytes = readBytes(file());
        Log::clear();
        {
            SettingsStore store(dir);
            EXPECT_TRUE(store.healthy());
            EXPECT_TRUE(logged(LogLevel::Error, "damaged"));
            EXPECT_EQ(store.getInt("TotalCash"), 900);
            EXPECT_EQ(store.getString("PlayerName"), "Ana");
            EXPECT_TRUE(store.hasKey("filler0"));
            EXPECT_TRUE(store.hasKey("filler99"));  // the last row, past the damage
            int fillers = 0;
            for (int i = 0; i < 200; ++i) fillers += store.hasKey("filler" + std::to_string(i));
            // Works both ways: where a page was destroyed, some fillers must really be missing, or
            // the case would have damaged nothing.
            EXPECT_EQ(fillers == 200, c.everyRowReads) << fillers;
            EXPECT_EQ(store.notice().empty(), c.everyRowReads) << store.notice();
            // The recovered values are already in the new file and do not wait for the next save.
            EXPECT_FALSE(store.hasPendingWrites());
        }
        const auto moved = damagedFiles();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(readBytes(moved[0]) == damagedBytes) << "the damaged file was changed";

        Log::clear();
        {
            SettingsStore reopened(dir);
            EXPECT_FALSE(logged(LogLevel::Error, ""));
            EXPECT_EQ(reopened.getInt("TotalCash"), 900);
            EXPECT_TRUE(reopened.hasKey("filler99"));
            // Overwrites a recovered key. With a faulty index carried over, this would add a
            // second row; the value read and the integrity check below would show it.
            reopened.setInt("TotalCash", 901);
            reopened.save();
        }
        EXPECT_EQ(SettingsStore(dir).getInt("TotalCash"), 901);
        EXPECT_EQ(damagedFiles().size(), 1u);
        EXPECT_EQ(integrityOf(file()), "ok") << "the new file is not sound";
    }
}

// Two copies of the game on one folder: the second reads what the first has
// saved, tells the player it cannot save, and never writes over the first.
TEST_F(SettingsStoreTest, SecondCopyOnTheFolderReadsButNeverWrites) {
    // Two one-way pipes make the processes take turns, one byte per turn. Index 0 is the reading
    // end, index 1 the writing end.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const auto say = [](int fd) { return write(fd, "x", 1) == 1; };
    // Blocks until the other process has spoken, which fixes the order without any sleeping.
    const auto hear = [](int fd) {
        char c;
        return read(fd, &c, 1) == 1;
    };
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        {
            // The inner block closes the store before _exit, which would skip its destructor.
            SettingsStore store(dir);
            store.setInt("TotalCash", 100);
            store.save();
            // The first copy keeps its store open while the parent opens the second, then saves
            // 150 on its next turn, after the second has read 100.
            if (!say(toParent[1]) || !hear(toChild[0])) _exit(2);
            store.setInt("TotalCash", 150);
            store.save();
            if (!say(toParent[1]) || !hear(toChild[0])) _exit(2);
        }
        _exit(0);
    }
    ASSERT_TRUE(hear(toParent[0]));
    {
        SettingsStore second(dir);
        EXPECT_FALSE(second.healthy());
        EXPECT_EQ(second.notice(),
                  "Progress cannot be saved: the save is in use by another copy of the game");
        EXPECT_TRUE(logged(LogLevel::Error, "in use by another copy"));
        EXPECT_EQ(second.getInt("TotalCash"), 100);
        ASSERT_TRUE(say(toChild[1]));
        ASSERT_TRUE(hear(toParent[0]));
        // The second copy earns on top of what it read and saves after the first.
        second.setInt("TotalCash", second.getInt("TotalCash") + 5);
        // The second copy works from what it read: 100 + 5 = 105, though the disk now holds 150.
        // The 105 stays in its memory.
        second.save();
        EXPECT_EQ(second.getInt("TotalCash"), 105);
        ASSERT_TRUE(say(toChild[1]));
        int status = 0;
        // The first copy is gone before the second store closes at the end of this block. Even
        // then the second must not write its 105, as the 150 read below confirms.
        ASSERT_EQ(waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);

    // With the first copy gone, the next one takes the folder.
    SettingsStore next(dir);
    EXPECT_TRUE(next.healthy());
    EXPECT_EQ(next.getInt("TotalCash"), 150);
}

// The disk fills while playing: the player is told, the values stay in memory,
// and they reach the disk once there is room again.
// The commit listener (the browser's copy of the folder) hears of the writes
// that reached the file, and of no other.
TEST_F(SettingsStoreTest, FullDiskIsToldAndValuesWaitForRoom) {
    // Replacing SQLite's default file layer lasts for the rest of the process, so it happens in a
    // child.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Has to come before the store opens its database, since a connection keeps the file layer
        // it was opened with.
        FullDisk::install();
        int commits = 0;
        SettingsStore::setCommitListener([&] { ++commits; });
        {
            SettingsStore store(dir);
            store.setInt("TotalCash", 10);
            store.save();
            EXPECT_EQ(commits, 1);
            FullDisk::full = true;
            store.setInt("TotalCash", 20);
            // The failed write leaves 20 readable and pending, and the listener's count stays at
            // 1.
            store.save();
            EXPECT_EQ(commits, 1);
            EXPECT_FALSE(store.healthy());
            EXPECT_EQ(store.notice(), "Progress cannot be saved: the disk is full");
            EXPECT_EQ(store.getInt("TotalCash"), 20);
            EXPECT_TRUE(store.hasPendingWrites());
            FullDisk::full = false;
            // No new value is set: the pending 20 from the failed save is what gets written, and
            // the store counts as healthy again.
            store.save();
            EXPECT_EQ(commits, 2);
            store.save();  // nothing to write
            EXPECT_EQ(commits, 2);
            EXPECT_TRUE(store.healthy());
            EXPECT_EQ(store.notice(), "");
        }
        // The listener is static and refers to the local counter, so it must not outlive it.
        SettingsStore::setCommitListener(nullptr);
        EXPECT_EQ(SettingsStore(dir).getInt("TotalCash"), 20);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the part in the child failed (see above)";
}

TEST_F(SettingsStoreTest, SecondDamageKeepsTheFirstDamagedFile) {
    for (int round = 0; round < 2; ++round) {
        // The round number makes the two files differ. In the second round this overwrites the
        // sound database that the first round's store had made.
        std::ofstream(file(), std::ios::binary | std::ios::trunc)
            << "not a database, round " << round << std::string(600, '#');
        SettingsStore store(dir);
        EXPECT_TRUE(store.healthy());
    }
    const auto moved = damagedFiles();
    ASSERT_EQ(moved.size(), 2u);
    // Different contents prove that the second file moved aside did not replace the first.
    EXPECT_NE(readBytes(moved[0]), readBytes(moved[1]));
}

TEST_F(SettingsStoreTest, ReadOnlyFileKeepsDataAndReportsUnhealthy) {
    {
        SettingsStore store(dir);
        store.setInt("TotalCash", 777);
        store.setString("PlayerName", "Ana");
    }
    // mkdtemp makes a folder for its owner alone; the child running as another user needs 0755 to
    // get in and read the file.
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(file(), fs::perms(0444));
    const std::string before = readBytes(file());

    runUnprivileged([&] {
        Log::clear();
        {
            SettingsStore store(dir);
            EXPECT_FALSE(store.healthy());
            EXPECT_EQ(store.notice(), "Progress cannot be saved: the save file is read-only");
            EXPECT_TRUE(logged(LogLevel::Error, file()));
            EXPECT_EQ(store.getInt("TotalCash"), 777);
            EXPECT_EQ(store.getString("PlayerName"), "Ana");
            // Setting and saving still work on the values in memory, so the game can go on; the
            // new 800 ends with this store.
            store.setInt("TotalCash", 800);
            store.save();
            store.flushIfDue(0.0);
            EXPECT_EQ(store.getInt("TotalCash"), 800);
            EXPECT_FALSE(store.healthy());
        }
        // A file that cannot be written is not a damaged one and has to stay where it is.
        EXPECT_TRUE(damagedFiles().empty());
    });
    EXPECT_TRUE(readBytes(file()) == before);
    fs::permissions(file(), fs::perms(0644));
    EXPECT_EQ(SettingsStore(dir).getInt("TotalCash"), 777);
}

TEST_F(SettingsStoreTest, ReadOnlyFolderKeepsDataAndReportsUnhealthy) {
    {
        SettingsStore store(dir);
        store.setInt("TotalCash", 321);
    }
    // With the file writable by everyone, the folder is the one obstacle. It matters because
    // SQLite creates its journals beside the database.
    fs::permissions(file(), fs::perms(0666));
    fs::permissions(dir, fs::perms(0555));
    runUnprivileged([&] {
        Log::clear();
        SettingsStore store(dir);
        EXPECT_FALSE(store.healthy());
        EXPECT_EQ(store.notice(), "Progress cannot be saved: the save folder is read-only");
        EXPECT_TRUE(logged(LogLevel::Error, "Settings"));
        EXPECT_EQ(store.getInt("TotalCash"), 321);
        store.setInt("TotalCash", 400);
        store.save();
        EXPECT_EQ(store.getInt("TotalCash"), 400);
        EXPECT_TRUE(fs::exists(file()));
    });
    fs::permissions(dir, fs::perms(0755));
    EXPECT_EQ(SettingsStore(dir).getInt("TotalCash"), 321);
    EXPECT_TRUE(damagedFiles().empty());
}

TEST_F(SettingsStoreTest, FolderThatCannotBeCreatedRunsInMemory) {
    fs::permissions(dir, fs::perms(0555));
    runUnprivileged([&] {
        Log::clear();
        // The store would have to create "sub" inside a folder without write permission, so there
        // is no file at all and the values live in memory.
        SettingsStore store((fs::path(dir) / "sub").string());
        EXPECT_FALSE(store.healthy());
        EXPECT_EQ(store.notice(),
                  "Progress cannot be saved: the save folder cannot be created (Permission "
                  "denied)");
        EXPECT_TRUE(logged(LogLevel::Error, "Settings"));
        store.setInt("TotalCash", 12);
        store.save();
        EXPECT_EQ(store.getInt("TotalCash"), 12);
    });
}

TEST_F(SettingsStoreTest, CurrentFallsBackToMemoryAndForgetsDestroyedStore) {
    // Clears whatever store was current, so that the next call to current() has to give the
    // fallback.
    SettingsStore::setCurrent(nullptr);
    EXPECT_EQ(SettingsStore::active(), nullptr);
    SettingsStore& fallback = SettingsStore::current();
    SettingsStore::current().setInt("TotalCash", 5);
    EXPECT_EQ(&SettingsStore::current(), &fallback);
    EXPECT_EQ(fallback.getInt("TotalCash"), 5);
    int warnings = 0;
    for (const LogLine& line : Log::lines()) warnings += line.level == LogLevel::Warning;
    // The fallback may have been made earlier in this process, its warning cleared since, so none
    // is fine too. What must not happen is a warning at every call to current().
    EXPECT_LE(warnings, 1);

    {
        SettingsStore store(dir);
        SettingsStore::setCurrent(&store);
        EXPECT_EQ(&SettingsStore::current(), &store);
        EXPECT_EQ(SettingsStore::active(), &store);
    }
    // The store took itself out of current() when it was destroyed; otherwise this would return a
    // reference to a dead object.
    EXPECT_EQ(&SettingsStore::current(), &fallback);
    EXPECT_EQ(SettingsStore::active(), nullptr);  // the fallback is never the active store
}

TEST_F(SettingsStoreTest, DefaultDirectoryFollowsXdg) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied, because the pointers from getenv may no longer be valid after setenv. Below they
    // serve just to tell set from unset.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = oldHome ? oldHome : "";

    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(SettingsStore::defaultDirectory(), "/data/xdg/busline");
    // The XDG rules demand an absolute path; a relative one is ignored, which leads to the folder
    // under HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(SettingsStore::defaultDirectory(), "/home/player/.local/share/busline");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(SettingsStore::defaultDirectory(), "/home/player/.local/share/busline");

    // XDG_DATA_HOME is unset at this point, so it needs restoring just if it existed. HOME was
    // overwritten and has to be put back or removed.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
}  // namespace busline
