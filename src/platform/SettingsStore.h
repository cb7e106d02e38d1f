#pragma once
// The persistent key-value store of integers and strings, on SQLite.
//
// A value that is set is read back at once. save() makes everything set so far
// durable at once; without it the platform makes values durable within one
// second, at every scene load and at quit, so cash a player earns is never lost
// to a crash or a kill. A damaged file, or a database that is not ours, is moved
// aside (never overwritten); every value that can still be read from a damaged
// file is carried over into the new one, and the log says so.
//
// One copy of the game writes a folder at a time: the first takes a lock on it,
// and a second copy started on the same folder reads the values but writes
// nothing, so that neither erases what the other earned.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace busline {

// Told of every value the game sets and of every save that made them durable;
// lets a tool outside the game check what must have survived a kill.
class SettingsObserver {
public:
    virtual ~SettingsObserver() = default;
    virtual void intSet(const std::string& key, int value) = 0;
    virtual void stringSet(const std::string& key, const std::string& value) = 0;
    virtual void saving() = 0;  // save() has begun
    virtual void saved() = 0;   // save() made everything set before it durable
};

class SettingsStore {
public:
    // Opens (or creates) the store in `directory` (created when missing).
    explicit SettingsStore(const std::string& directory);
    ~SettingsStore();  // flushes
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int getInt(const std::string& key, int defaultValue = 0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    bool hasKey(const std::string& key) const;
    void setInt(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);
    // Everything set so far is durable when this returns.
    void save();
    // Called every frame: keeps every value set without save from waiting longer
    // than `maxAgeSeconds` of real time for the disk. It writes once the oldest
    // pending value has waited half of that, which leaves the other half for a
    // slow frame and for the write itself.
    void flushIfDue(double maxAgeSeconds = 1.0);
    bool hasPendingWrites() const;

    const std::string& path() const { return path_; }
    // False when the store could not be opened or written; the game then runs on
    // what it has in memory and the log has said why.
    bool healthy() const { return healthy_; }
    // Why progress cannot be saved, in words for the player ("the disk is
    // full"); empty while it can.
    const std::string& problem() const { return problem_; }
    // What the player should be told about their saved progress, or empty:
    // that it cannot be saved and why, or that a damaged save was set aside
    // and not all of it could be read back.
    std::string notice() const;

    // The store of the running game (set by the app; tests set their own).
    static SettingsStore& current();
    static void setCurrent(SettingsStore* store);
    // The store set with setCurrent, or null (no fallback is created).
    static SettingsStore* active();
    // The default folder: $XDG_DATA_HOME/busline, else ~/.local/share/busline.
    static std::string defaultDirectory();
    static void setObserver(SettingsObserver* observer);
    // Called after every write that made values durable in the folder, by any
    // store: where the folder is only a copy in memory (the browser's), the
    // listener brings the lasting copy up to date. Empty to stop.
    static void setCommitListener(std::function<void()> listener);

private:
    // The fallback of current() when the app has set no store: nothing is persisted.
    struct MemoryOnly {};
    explicit SettingsStore(MemoryOnly);
    void writePending();
    void fail(std::string problem);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    bool healthy_ = true;
    std::string problem_;
    bool partlyLost_ = false;  // a damaged save was set aside with values unread
};

}  // namespace busline
