#include "platform/SettingsStore.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/Log.h"

namespace busline {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Stored in the kind column; a key holds exactly one of them.
enum class Kind : int { Integer = 1, String = 2 };

struct Entry {
    Kind kind = Kind::Integer;
    int ivalue = 0;
    std::string svalue;
    bool dirty = false;
};

using ValueMap = std::map<std::string, Entry, std::less<>>;

SettingsStore* currentStore = nullptr;
SettingsObserver* observer = nullptr;
std::function<void()> commitListener;

constexpr const char* kFileName = "settings.db";
// Held by the copy of the game that writes the folder; the kernel lets go of it
// when that copy ends, however it ends.
constexpr const char* kLockName = "settings.db.lock";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings ("
    "key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT)";
constexpr const char* kSelectAll = "SELECT key, kind, ivalue, svalue FROM settings";
// Rows past a damaged page are reached from the other end.
constexpr const char* kSelectAllBackwards =
    "SELECT key, kind, ivalue, svalue FROM settings ORDER BY rowid DESC";
constexpr const char* kUpsert =
    "INSERT INTO settings (key, kind, ivalue, svalue) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, ivalue = excluded.ivalue, "
    "svalue = excluded.svalue";

bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string countOf(size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// SQLite's URI form, for opening a file read-only by name.
std::string fileUri(const std::string& path, const char* query) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        } else {
            uri += char(c);
        }
    }
    return uri + "?" + query;
}

}  // namespace

struct SettingsStore::Impl {
    ValueMap values;
    // Entries set since the last successful write; map nodes never move, so
    // pointers to them stay valid.
    std::vector<ValueMap::value_type*> dirty;
    Clock::time_point oldestDirty{};

    std::string dir;
    std::string path;
    int lockFd = -1;
    sqlite3* db = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    bool writeFailed = false;  // the last write failed; the log has said so
    // Why the last open or write failed, for the player.
    std::string problem;

    // Damaged: ours, but it does not read back whole. Foreign: a database that
    // is not a settings file of this game.
    enum class Open { Ok, Damaged, Foreign, Failed };

    ~Impl() {
        close(false);
        if (lockFd >= 0) ::close(lockFd);
    }

    // False when another copy of the game holds the folder. A lock that cannot
    // be taken for any other reason (a read-only folder) is no reason to stop:
    // such a folder cannot be written by anyone.
    bool lock() {
        const std::string lockPath = (fs::path(dir) / kLockName).string();
        lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (lockFd < 0) return true;
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) return true;
        const bool held = errno == EWOULDBLOCK;
        ::close(lockFd);
        lockFd = -1;
        return !held;
    }

    // The player's words for a failure with result code `rc`.
    std::string describe(int rc, const std::string& why) const {
        const int primary = rc & 0xff;
        const int system = db ? sqlite3_system_errno(db) : 0;
        if (primary == SQLITE_FULL || system == ENOSPC || system == EDQUOT)
            return "the disk is full";
        if (system == EROFS || (::access(dir.c_str(), W_OK) != 0 && errno == EROFS))
            return "the disk is read-only";
        std::error_code ec;
        if (fs::exists(path, ec) && ::access(path.c_str(), R_OK) != 0)
            return "the save file cannot be read";
        if (fs::exists(path, ec) && ::access(path.c_str(), W_OK) != 0)
            return "the save file is read-only";
        if (::access(dir.c_str(), W_OK) != 0) return "the save folder is read-only";
        if (primary == SQLITE_READONLY) return "the save file is read-only";
        return "the save file cannot be written (" + why + ")";
    }

    Open failed(int rc, const std::string& why) {
        problem = describe(rc, why);
        return Open::Failed;
    }

    void close(bool damaged) {
        for (sqlite3_stmt** s : {&begin, &commit, &rollback, &upsert}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (!db) return;
        // A damaged file is kept as it is: no checkpoint may write into it.
        if (damaged) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(db);
        db = nullptr;
    }

    void markDirty(ValueMap::value_type& item) {
        if (item.second.dirty) return;
        item.second.dirty = true;
        if (dirty.empty()) oldestDirty = Clock::now();
        dirty.push_back(&item);
    }

    std::string error() const { return db ? sqlite3_errmsg(db) : "no database"; }

    // Runs a statement that returns no rows worth keeping; on failure `why` says why.
    int exec(const char* sql, std::string& why) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) why = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return rc;
    }

    // Reads a one-row, one-text-column pragma.
    int pragmaText(const char* sql, std::string& result, std::string& why) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                result = text ? reinterpret_cast<const char*>(text) : "";
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK) why = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return rc;
    }

    Open open(std::string& why) {
        std::error_code ec;
        if (fs::exists(path, ec) && ::access(path.c_str(), R_OK) != 0) {
            why = std::strerror(errno);
            return failed(SQLITE_CANTOPEN, why);
        }
        int rc =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            why = error();
            const Open result = failed(rc, why);
            close(false);
            return result;
        }
        return prepare(why, false);
    }

    // The file could not be opened for writing (read-only file or folder, or
    // another copy writes it): read what it holds so that the player keeps
    // their progress for this launch. A file that another copy may be writing
    // is never read as unchanging.
    bool openReadOnly(bool mayChange) {
        for (const char* query : {"mode=ro", "immutable=1"}) {
            if (mayChange && std::strcmp(query, "immutable=1") == 0) break;
            const std::string uri = fileUri(path, query);
            if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                nullptr) == SQLITE_OK) {
                std::string why;
                if (prepare(why, true) == Open::Ok) return true;
            }
            close(false);
        }
        return false;
    }

    // With `forReading` the connection only loads the values.
    Open prepare(std::string& why, bool forReading) {
        sqlite3_extended_result_codes(db, 1);
        // Another copy of the game may hold the file for a moment; never stall a frame long.
        sqlite3_busy_timeout(db, 200);

        // The full check, not the quick one: a key index that has lost rows
        // passes quick_check, and every later write through it would add a
        // second row for a key instead of replacing the first. The file holds
        // a few pages; the check costs nothing worth saving.
        std::string check;
        int rc = pragmaText("PRAGMA integrity_check", check, why);
        if (isDamageCode(rc)) return Open::Damaged;
        if (rc != SQLITE_OK) return failed(rc, why);
        if (check != "ok") {
            // The first of up to a hundred findings says enough for the log.
            const size_t firstFinding = check.find("***") == 0 ? check.find('\n') + 1 : 0;
            const size_t end = check.find('\n', firstFinding);
            why = check.substr(firstFinding, end == std::string::npos ? end : end - firstFinding);
            if (end != std::string::npos) why += " and more";
            return Open::Damaged;
        }

        // A database laid out differently, or one that holds tables of someone
        // else's, is not ours to change: find out before anything is written to
        // it. Only a database with no tables at all is ours to fill; that is
        // also what a first launch killed early leaves behind.
        sqlite3_stmt* probe = nullptr;
        rc = sqlite3_prepare_v2(db, kSelectAll, -1, &probe, nullptr);
        sqlite3_finalize(probe);
        if (rc != SQLITE_OK) {
            why = error();
            if (isDamageCode(rc)) return Open::Damaged;
            if (rc != SQLITE_ERROR) return failed(rc, why);
            if (why.find("no such table") == std::string::npos) return Open::Foreign;
            std::string tables;
            rc = pragmaText("SELECT count(*) FROM sqlite_schema", tables, why);
            if (isDamageCode(rc)) return Open::Damaged;
            if (rc != SQLITE_OK) return failed(rc, why);
            if (tables != "0") {
                why = "it holds no settings table";
                return Open::Foreign;
            }
        }

        const bool readOnly = forReading || sqlite3_db_readonly(db, "main") == 1;
        if (!readOnly) {
            // WAL with full sync: a commit is on disk when it returns, and a kill
            // mid-commit leaves the last committed state.
            std::string mode;
            rc = pragmaText("PRAGMA journal_mode = WAL", mode, why);
            if (rc != SQLITE_OK) return isDamageCode(rc) ? Open::Damaged : failed(rc, why);
            if (mode != "wal") {
                why = "cannot use write-ahead logging (journal mode " + mode + ")";
                return failed(SQLITE_CANTOPEN, why);
            }
            rc = exec("PRAGMA synchronous = FULL", why);
            if (rc == SQLITE_OK) rc = exec(kCreateTable, why);
            if (rc != SQLITE_OK) return isDamageCode(rc) ? Open::Damaged : failed(rc, why);
        }

        rc = load(why, readOnly);
        if (rc != SQLITE_OK) return isDamageCode(rc) ? Open::Damaged : failed(rc, why);
        if (forReading) return Open::Ok;
        if (readOnly) {
            why = "the file is read-only";
            return failed(SQLITE_READONLY, why);
        }

        rc = sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "ROLLBACK", -1, &rollback, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, kUpsert, -1, &upsert, nullptr);
        if (rc != SQLITE_OK) {
            why = error();
            return failed(rc, why);
        }
        return Open::Ok;
    }

    // Fills the map from the table.
    int load(std::string& why, bool readOnly) {
        int skipped = 0;
        int rc = readRows(kSelectAll, values, skipped);
        if (rc != SQLITE_OK) {
            why = error();
            values.clear();
            // A read-only file that never got its table simply holds nothing.
            if (readOnly && why.find("no such table") != std::string::npos) rc = SQLITE_OK;
            return rc;
        }
        if (skipped > 0)
            Log::warning("Settings: ignored " + std::to_string(skipped) +
                         " stored values that are neither a 32-bit integer nor a string");
        return SQLITE_OK;
    }

    // Reads the rows `sql` selects into `into`, up to the first error.
    int readRows(const char* sql, ValueMap& into, int& skipped) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return rc;
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            std::string key(keyText ? keyText : "", size_t(sqlite3_column_bytes(stmt, 0)));
            Entry entry;
            const sqlite3_int64 kind = sqlite3_column_int64(stmt, 1);
            if (kind == sqlite3_int64(Kind::Integer) &&
                sqlite3_column_type(stmt, 2) == SQLITE_INTEGER) {
                const sqlite3_int64 value = sqlite3_column_int64(stmt, 2);
                if (value < INT_MIN || value > INT_MAX) {
                    ++skipped;
                    continue;
                }
                entry.kind = Kind::Integer;
                entry.ivalue = int(value);
            } else if (kind == sqlite3_int64(Kind::String) &&
                       sqlite3_column_type(stmt, 3) != SQLITE_NULL) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
                entry.kind = Kind::String;
                entry.svalue.assign(text ? text : "", size_t(sqlite3_column_bytes(stmt, 3)));
            } else {
                ++skipped;
                continue;
            }
            into.insert_or_assign(std::move(key), std::move(entry));
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Every row of a damaged file that still reads; true when that is all of
    // them.
    bool salvage(ValueMap& into) {
        if (!db) return false;
        int skipped = 0;
        if (readRows(kSelectAll, into, skipped) == SQLITE_OK) return true;
        readRows(kSelectAllBackwards, into, skipped);
        return false;
    }

    // Writes every dirty entry in one transaction: after a kill the file holds
    // either all of them or none.
    bool write(std::string& why) {
        if (dirty.empty()) return true;
        if (!upsert) {
            why = "the file is not open for writing";
            return false;
        }
        int rc = sqlite3_step(begin);
        sqlite3_reset(begin);
        if (rc != SQLITE_DONE) {
            why = error();
            problem = describe(rc, why);
            return false;
        }
        for (ValueMap::value_type* item : dirty) {
            const std::string& key = item->first;
            const Entry& entry = item->second;
            if (key.size() > size_t(INT_MAX) || entry.svalue.size() > size_t(INT_MAX)) {
                rc = SQLITE_TOOBIG;
            } else {
                rc = sqlite3_bind_text(upsert, 1, key.data(), int(key.size()), SQLITE_STATIC);
                if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert, 2, int(entry.kind));
                if (entry.kind == Kind::Integer) {
                    if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert, 3, entry.ivalue);
                    if (rc == SQLITE_OK) rc = sqlite3_bind_null(upsert, 4);
                } else {
                    if (rc == SQLITE_OK) rc = sqlite3_bind_null(upsert, 3);
                    if (rc == SQLITE_OK)
                        rc = sqlite3_bind_text(upsert, 4, entry.svalue.data(),
                                               int(entry.svalue.size()), SQLITE_STATIC);
                }
                if (rc == SQLITE_OK) rc = sqlite3_step(upsert);
                if (rc == SQLITE_DONE) rc = SQLITE_OK;
                if (rc != SQLITE_OK) why = "\"" + key + "\": " + error();
                sqlite3_reset(upsert);
                sqlite3_clear_bindings(upsert);
            }
            if (rc == SQLITE_TOOBIG) why = "\"" + key + "\": value too long";
            if (rc != SQLITE_OK) break;
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(commit);
            sqlite3_reset(commit);
            if (rc == SQLITE_DONE) {
                for (ValueMap::value_type* item : dirty) item->second.dirty = false;
                dirty.clear();
                if (commitListener) commitListener();
                return true;
            }
            why = error();
        }
        problem = describe(rc, why);
        if (!sqlite3_get_autocommit(db)) {
            sqlite3_step(rollback);
            sqlite3_reset(rollback);
        }
        return false;
    }
};

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Which of the file's journals are there before the game opens it.
static std::vector<bool> companionsOf(const std::string& path) {
    std::vector<bool> found;
    std::error_code ec;
    for (const char* suffix : kCompanions) found.push_back(fs::exists(path + suffix, ec));
    return found;
}

// Moves the damaged file and its journals aside under one new name, so that the
// set can still be opened and examined; nothing of it is deleted or overwritten.
// Journals that only our reading created hold nothing and are removed.
static bool moveAside(const std::string& path, const std::vector<bool>& hadCompanion,
                      std::string& movedTo, std::string& why) {
    const std::string base = path + ".damaged-" + timestamp();
    std::error_code ec;
    movedTo = base;
    for (int n = 2; fs::exists(movedTo, ec) || fs::exists(movedTo + "-wal", ec); ++n)
        movedTo = base + "-" + std::to_string(n);
    fs::rename(path, movedTo, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    for (size_t i = 0; i < std::size(kCompanions); ++i) {
        const std::string companion = path + kCompanions[i];
        if (!fs::exists(companion, ec)) continue;
        if (!hadCompanion[i]) {
            fs::remove(companion, ec);
            continue;
        }
        fs::rename(companion, movedTo + kCompanions[i], ec);
        if (ec) {
            why = std::string(kCompanions[i]) + ": " + ec.message();
            return false;
        }
    }
    return true;
}

SettingsStore::SettingsStore(const std::string& directory) : impl_(std::make_unique<Impl>()) {
    const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
    path_ = (dir / kFileName).string();
    impl_->dir = dir.string();
    impl_->path = path_;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::error("Settings: cannot create the folder " + dir.string() + " (" + ec.message() +
                   "); progress of this launch will not be saved");
        fail("the save folder cannot be created (" + ec.message() + ")");
        return;
    }

    if (!impl_->lock()) {
        const bool read = impl_->openReadOnly(true);
        Log::error("Settings: " + path_ + " is in use by another copy of the game; " +
                   (read ? "using its values, but changes" : "running on defaults, and changes") +
                   " will only last until this copy quits");
        fail("the save is in use by another copy of the game");
        return;
    }

    const std::vector<bool> hadCompanion = companionsOf(path_);
    std::string why;
    Impl::Open result = impl_->open(why);
    ValueMap rescued;
    if (result == Impl::Open::Damaged || result == Impl::Open::Foreign) {
        const bool foreign = result == Impl::Open::Foreign;
        const bool complete = !foreign && impl_->salvage(rescued);
        impl_->close(true);
        impl_->values.clear();
        const std::string what = foreign ? " is not a settings file of this game (" + why + ")"
                                         : " is damaged (" + why + ")";
        std::string movedTo;
        std::string moveWhy;
        if (!moveAside(path_, hadCompanion, movedTo, moveWhy)) {
            Log::error("Settings: " + path_ + what + " and cannot be moved aside (" + moveWhy +
                       "); " +
                       (rescued.empty() ? std::string("running on defaults")
                                        : "using the " + countOf(rescued.size(), "value") +
                                              " that could still be read") +
                       ", nothing will be saved");
            impl_->values = std::move(rescued);
            fail(foreign ? "another program's file is in the way of the save"
                         : "the save file is damaged and cannot be moved aside");
            return;
        }
        const std::string kept = rescued.empty()
                                     ? std::string("starting from defaults")
                                     : "kept the " + countOf(rescued.size(), "value") +
                                           " that could still be read" +
                                           (complete ? std::string() : "; the rest is lost");
        Log::error("Settings: " + path_ + what + "; moved it to " + movedTo + " and " + kept);
        partlyLost_ = !foreign && !complete;
        result = impl_->open(why);
        if (result == Impl::Open::Damaged || result == Impl::Open::Foreign) {
            impl_->problem = "the save file cannot be created again";
            result = Impl::Open::Failed;
        }
    }
    if (result == Impl::Open::Failed) {
        impl_->close(false);
        impl_->values.clear();
        const bool read = rescued.empty() && impl_->openReadOnly(false);
        Log::error("Settings: cannot write " + path_ + " (" + why + "); " +
                   (read || !rescued.empty() ? "using its values, but changes"
                                             : "running on defaults, and changes") +
                   " will only last until the game quits");
        fail(impl_->problem);
    }
    // What was read back from a damaged file goes into the new one at once.
    for (auto& item : rescued) {
        auto [it, added] = impl_->values.insert_or_assign(item.first, std::move(item.second));
        (void)added;
        if (result == Impl::Open::Ok) impl_->markDirty(*it);
    }
    if (!rescued.empty() && result == Impl::Open::Ok) writePending();
}

SettingsStore::SettingsStore(MemoryOnly) : impl_(std::make_unique<Impl>()), healthy_(false) {}

SettingsStore::~SettingsStore() {
    if (currentStore == this) currentStore = nullptr;
    if (impl_->db && !impl_->dirty.empty()) {
        std::string why;
        if (!impl_->write(why))
            Log::error("Settings: " + std::to_string(impl_->dirty.size()) +
                       " changed values could not be written to " + path_ + " at quit (" + why +
                       ")");
    }
}

int SettingsStore::getInt(const std::string& key, int defaultValue) const {
    const auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.kind == Kind::Integer ? it->second.ivalue
                                                                         : defaultValue;
}

std::string SettingsStore::getString(const std::string& key,
                                     const std::string& defaultValue) const {
    const auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.kind == Kind::String ? it->second.svalue
                                                                        : defaultValue;
}

bool SettingsStore::hasKey(const std::string& key) const {
    return impl_->values.count(key) != 0;
}

void SettingsStore::setInt(const std::string& key, int value) {
    if (observer) observer->intSet(key, value);
    auto [it, added] = impl_->values.try_emplace(key);
    Entry& entry = it->second;
    if (!added && entry.kind == Kind::Integer && entry.ivalue == value) return;
    entry.kind = Kind::Integer;
    entry.ivalue = value;
    entry.svalue.clear();
    impl_->markDirty(*it);
}

void SettingsStore::setString(const std::string& key, const std::string& value) {
    if (observer) observer->stringSet(key, value);
    auto [it, added] = impl_->values.try_emplace(key);
    Entry& entry = it->second;
    if (!added && entry.kind == Kind::String && entry.svalue == value) return;
    entry.kind = Kind::String;
    entry.ivalue = 0;
    entry.svalue = value;
    impl_->markDirty(*it);
}

void SettingsStore::fail(std::string problem) {
    healthy_ = false;
    problem_ = problem.empty() ? "the save file cannot be written" : std::move(problem);
}

std::string SettingsStore::notice() const {
    if (!healthy_ && !problem_.empty()) return "Progress cannot be saved: " + problem_;
    if (partlyLost_)
        return "Saved progress was damaged and could not all be read back; the old file is kept "
               "beside the new one";
    return "";
}

void SettingsStore::writePending() {
    // A store opened only for reading has said why at the start.
    if (!impl_->upsert || impl_->dirty.empty()) return;
    std::string why;
    if (impl_->write(why)) {
        if (impl_->writeFailed) {
            Log::info("Settings: writing " + path_ + " works again");
            impl_->writeFailed = false;
            healthy_ = true;
            problem_.clear();
        }
        return;
    }
    // Values stay in memory and dirty; the next due flush tries again.
    impl_->oldestDirty = Clock::now();
    if (!impl_->writeFailed)
        Log::error("Settings: cannot write " + path_ + " (" + why +
                   "); keeping changes in memory and retrying");
    impl_->writeFailed = true;
    fail(impl_->problem);
}

void SettingsStore::save() {
    if (observer) observer->saving();
    writePending();
    if (observer && impl_->dirty.empty()) observer->saved();
}

void SettingsStore::flushIfDue(double maxAgeSeconds) {
    if (impl_->dirty.empty()) return;
    const std::chrono::duration<double> age = Clock::now() - impl_->oldestDirty;
    if (age.count() >= maxAgeSeconds * 0.5) writePending();
}

bool SettingsStore::hasPendingWrites() const {
    return !impl_->dirty.empty();
}

SettingsStore& SettingsStore::current() {
    if (currentStore) return *currentStore;
    static std::unique_ptr<SettingsStore> fallback;
    if (!fallback) {
        Log::warning(
            "Settings: no settings store is set up; using one in memory, nothing will be saved");
        fallback.reset(new SettingsStore(MemoryOnly{}));
    }
    return *fallback;
}

void SettingsStore::setCurrent(SettingsStore* store) {
    currentStore = store;
}

void SettingsStore::setObserver(SettingsObserver* o) {
    observer = o;
}

void SettingsStore::setCommitListener(std::function<void()> listener) {
    commitListener = std::move(listener);
}

SettingsStore* SettingsStore::active() {
    return currentStore;
}

std::string SettingsStore::defaultDirectory() {
    // Relative values of XDG_DATA_HOME are invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return (fs::path(xdg) / "busline").string();
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
        home = env;
    } else {
        std::vector<char> buffer(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) home = ".";
    return (fs::path(home) / ".local" / "share" / "busline").string();
}

}  // namespace busline
