// The control language: one command per line, words separated by blanks, a word
// with blanks or special bytes in double quotes with C escapes. Verbs live in
// tables (general, world, event) so adding one is adding a row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ts3_host_api.h"

namespace sim {

// Words after the verb, already checked against the verb's parameter list.
class Args {
public:
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}
    std::size_t size() const { return words_.size(); }
    bool has(std::size_t i) const { return i < words_.size(); }
    const std::string& text(std::size_t i) const { return words_.at(i); }
    uint64 u64(std::size_t i) const;
    unsigned int u32(std::size_t i) const;
    int i32(std::size_t i) const;
    anyID id16(std::size_t i) const { return static_cast<anyID>(u64(i)); }

private:
    std::vector<std::string> words_;
};

// A verb's parameters: "name:type" words, optional ones in brackets, e.g.
// "sch:u64 status:i32 [error:u32]". Types: u64, u32, i32, id16, text, ms.
// The handler returns an error text, or "" when the line was carried out.
struct Verb {
    const char* name;  // "wait", "world channel", "event connect_status"
    const char* params;
    const char* help;
    const char* example;
    bool before_load;  // allowed in the --world file
    std::string (*run)(const Args& args);
};

const std::vector<Verb>& general_verbs();
const std::vector<Verb>& world_verbs();
const std::vector<Verb>& event_verbs();
const std::vector<Verb>& user_verbs();

// Splits a line into words; false with *error set on bad quoting.
bool split_words(const std::string& line, std::vector<std::string>* words, std::string* error);

// Checks a word against a parameter type; "" when it fits, else why not.
std::string check_word(const std::string& word, const std::string& type);

enum class Phase {
    world_file,
    control
};

// Runs one control line; prints ERROR for a bad one. False after "quit".
bool run_control_line(const std::string& line, std::size_t line_no, Phase phase);

// Reads and runs lines until the end or "quit". False if the file can't be read.
bool run_control_file(const std::string& path, Phase phase);
void run_control_stream(std::FILE* in, Phase phase);

// "world channel <chid> <parent> <name>"
std::string verb_usage(const Verb& v);

std::string help_text();

}  // namespace sim
