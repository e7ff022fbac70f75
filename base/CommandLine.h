#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

// The option store of one argument list: option name -> value ("" for an option without a value).
// Long options are stored under their long name, short options under their letter, and unknown
// options or missing values under "?". Presence in the map is what "given" means.
//
// Threads: parsing runs on the UI thread only. The queries (has, getString, getInt, getFloat) may
// run on any thread; they take the store's shared lock, and commit() replaces the whole map under
// the exclusive lock, so a reader sees either the old or the new argument list, never a half-built
// one. To open new media without disturbing workers that still read the open media's options,
// prepare() a separate store and commit() it into gCommandLine once those workers have stopped.
class CommandLine {
public:
    CommandLine() = default;
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Parses the list and makes it current at once: prepare() into a fresh store, then commit() it
    // here. argv[0] is the program path, the arguments are UTF-8. The caller's argv is left as it
    // is. UI thread. The media record and the current folder follow from the store one layer up
    // (StitchVideo::commitCommandLine).
    void parse(int argc, char** argv);

    // Scans the list into this store alone, nothing program-wide. Everything of an earlier list is
    // forgotten. UI thread; the store must not be visible to other threads yet.
    void prepare(int argc, char** argv);

    // Makes `parsed` (a prepared store) current here: its map and argument list replace this
    // store's under the exclusive lock. `parsed` is left empty. UI thread.
    void commit(CommandLine& parsed);

    bool has(const char* name) const;
    // The value, "" when the option is absent or was given without a value.
    std::string getString(const char* name) const;
    // The value as a decimal integer (leading blanks and a sign allowed, trailing text ignored);
    // 0 when absent, and 0 with a red log line when the value holds no number or is out of range.
    int getInt(const char* name) const;
    // The frame rate of option "x": "0" followed by the value, read as a float, so an empty,
    // non-numeric or signed value reads 0; absent or out of float range reads 0 as well.
    float getFloat() const;
    // Stores `value` under `name`, replacing what was there; later queries see it. Any thread.
    void set(const char* name, const std::string& value);

    // The argument list this store was prepared from, in the order given (argv[0] first).
    std::vector<std::string> arguments() const;

private:
    // Copies the value of `name` into `value` (when not null) under the shared lock.
    bool lookup(const char* name, std::string* value) const;

    mutable std::shared_mutex mMutex;  // guards mOptions and mArguments
    std::map<std::string, std::string> mOptions;
    std::vector<std::string> mArguments;
};

// The program's option store, queried by name from every subsystem.
extern CommandLine gCommandLine;
