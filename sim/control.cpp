/*
 * Turns lines of text into calls of verb handlers, and holds the general verbs that steer a run.
 * run_control_file opens a file for run_control_stream, which cuts it into numbered lines for
 * run_control_line. That picks the gate, finds the verb in the tables with find_verb and hands the
 * remaining words to run_verb, which checks them against the verb's parameter text before the
 * handler runs. A handler answers with an error text, which is printed with the line number while
 * reading goes on; "quit" ends reading early through g_quit.
 */
#include "control.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "event_thread.h"
#include "faults.h"
#include "gates.h"
#include "host_functions.h"
#include "output.h"

namespace sim {

// ---- verb parameters ----------------------------------------------------------

namespace {

struct Param {
    std::string name;
    std::string type;
    bool optional = false;
    bool rest = false;  // "text..." takes the remaining words
};

// Keeps the order of the signature, because run_verb matches words to parameters by position. The
// sync signature "[text:text...]" yields one entry with name text and type text, both optional and
// rest.
std::vector<Param> parse_params(const char* signature) {
    std::vector<Param> params;
    std::vector<std::string> words;
    std::string ignored;
    split_words(signature, &words, &ignored);
    for (std::string w : words) {
        Param p;
        if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
            p.optional = true;
            w = w.substr(1, w.size() - 2);
        }
        auto colon = w.find(':');
        p.name = w.substr(0, colon);
        p.type = colon == std::string::npos ? "text" : w.substr(colon + 1);
        // The dots are cut off so that check_word later gets the plain type name.
        if (p.type.size() > 3 && p.type.compare(p.type.size() - 3, 3, "...") == 0) {
            p.rest = true;
            p.type.resize(p.type.size() - 3);
        }
        params.push_back(p);
    }
    return params;
}

}  // namespace

// ---- general verbs ----------------------------------------------------------

namespace {

bool g_quit = false;  // set by "quit" on the reader thread only

// Holds up the thread that runs the control line, not the event thread, which goes on delivering
// queued events meanwhile.
std::string verb_wait(const Args& a) {
    std::this_thread::sleep_for(std::chrono::milliseconds(a.u32(0)));
    return "";
}

std::string verb_sync(const Args& a) {
    // Waiting comes before printing, so whatever this reader queued earlier has finished by the
    // time the marker line appears.
    events().wait_idle();
    sim_line(a.has(0) ? "sync " + escape(a.text(0), false) : "sync");
    return "";
}

std::string verb_quit(const Args&) {
    g_quit = true;
    return "";
}

// Arms a failure after checking that the operation exists and has a result to fail with. The mode
// may be left out, which shifts the code one place to the left, so the words are walked with next.
std::string verb_fail(const Args& a) {
    const std::string& op = a.text(0);
    if (host_function_index(op) < 0) return "no host operation named " + op;
    if (host_function_is_void(op)) return op + " returns nothing and cannot fail";
    bool always = false;
    unsigned int code = 1;
    std::size_t next = 1;
    // A second word that is not a mode is left for the code: "fail guiConnect 0x604" fails once
    // with 0x604.
    if (a.has(next) && (a.text(next) == "once" || a.text(next) == "always")) {
        always = a.text(next) == "always";
        ++next;
    }
    // The table declares the code as text, since its place may hold a mode instead, so the number
    // check happens here and not in run_verb.
    if (a.has(next)) {
        if (!check_word(a.text(next), "u32").empty()) return "code: " + check_word(a.text(next), "u32");
        code = a.u32(next);
        ++next;
    }
    // "fail guiConnect 5 6" passes the count check in run_verb with three words, but 5 is taken as
    // the code and 6 is left over.
    if (a.has(next)) return "too many words (fail <operation> [once|always] [code])";
    fault_set(op, always, code);
    return "";
}

// Reached only when "gate" lacks its line; a whole one is taken apart before.
std::string verb_gate(const Args&) { return "usage: gate <n> <control line>"; }

std::string verb_unfail(const Args& a) {
    if (a.text(0) == "all") {
        fault_clear_all();
        return "";
    }
    if (host_function_index(a.text(0)) < 0) return "no host operation named " + a.text(0);
    fault_clear(a.text(0));
    return "";
}

}  // namespace

const std::vector<Verb>& general_verbs() {
    // Allocated on first use and never freed, so a Verb pointer from find_verb stays valid for the
    // rest of the run.
    static const std::vector<Verb>* verbs = new std::vector<Verb>{
        {"wait", "ms:ms", "sleep for ms milliseconds", "wait 300", true, verb_wait},
        {"sync", "[text:text...]", "wait until no event is queued or running, then print \"SIM: sync <text>\"",
         "sync connected", false, verb_sync},
        {"quit", "", "shut the plug-in down and exit, as at the end of input", "quit", false, verb_quit},
        {"fail", "operation:text [mode:text] [code:text]",
         "make a host operation fail: mode once (default) or always, code default 1; the failing call "
         "returns the code, leaves its out-parameters alone and raises no event",
         "fail guiConnect always 0x604", true, verb_fail},
        {"unfail", "operation:text", "disarm a failure set with fail; \"unfail all\" disarms every one",
         "unfail guiConnect", true, verb_unfail},
        {"gate", "n:u32 line:text...",
         "run one control line for gate n (1: the first; 2 and on: --gate): its world handlers, its events, "
         "its output tagged \"[gate n] \"; fail, sync and the shared world are the same for every gate",
         "gate 2 event poke 1 5 Bob BobUID= \"wake up\"", true, verb_gate},
    };
    return *verbs;
}

// ---- dispatch -----------------------------------------------------------------

namespace {

// Searches the tables in the order listed and returns the first match, or null. *used tells the
// caller how many words the name took: 1 for "wait", 2 for "event poke"; it is left alone when
// nothing matches.
const Verb* find_verb(const std::vector<std::string>& words, std::size_t* used) {
    for (const auto* table : {&general_verbs(), &world_verbs(), &event_verbs(), &user_verbs()}) {
        for (const Verb& v : *table) {
            std::string name = v.name;
            auto space = name.find(' ');
            if (space == std::string::npos) {
                if (words[0] == name) {
                    *used = 1;
                    return &v;
                }
            } else if (words.size() >= 2 && words[0] == name.substr(0, space) && words[1] == name.substr(space + 1)) {
                *used = 2;
                return &v;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Builds the usage from the parameter text, so the two cannot drift apart: fail gives "fail
// <operation> [mode] [code]" and sync gives "sync [text]...".
std::string verb_usage(const Verb& v) {
    std::string out = v.name;
    for (const Param& p : parse_params(v.params)) {
        std::string shown = p.optional ? "[" + p.name + "]" : "<" + p.name + ">";
        out += " " + shown + (p.rest ? "..." : "");
    }
    return out;
}

namespace {

// Checks phase, word count and word types in that order, then calls the handler. A handler may
// therefore read its required words without asking has(), but must ask for optional ones.
std::string run_verb(const Verb& v, std::vector<std::string> words, Phase phase) {
    if (phase == Phase::world_file && !v.before_load)
        return std::string("\"") + v.name + "\" needs a loaded plug-in and is not allowed in the world file";
    std::vector<Param> params = parse_params(v.params);
    std::size_t required = 0;
    for (const Param& p : params) required += p.optional ? 0 : 1;
    bool rest = !params.empty() && params.back().rest;
    // Folds surplus words into the last parameter, so "sync all done" works without quotes: one
    // parameter, two words, joined to "all done". The join puts one blank between words, whatever
    // the line had there.
    if (rest && words.size() > params.size()) {
        std::string joined = words[params.size() - 1];
        for (std::size_t i = params.size(); i < words.size(); ++i) joined += " " + words[i];
        words.resize(params.size());
        words.back() = joined;
    }
    if (words.size() < required || words.size() > params.size())
        return "wrong number of words, usage: " + verb_usage(v);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string why = check_word(words[i], params[i].type);
        if (!why.empty()) return params[i].name + " \"" + escape(words[i], true) + "\": " + why;
    }
    return v.run(Args(std::move(words)));
}

void report(std::size_t line_no, Phase phase, const std::string& why) {
    emit("ERROR",
         std::string(phase == Phase::world_file ? "world line " : "line ") + std::to_string(line_no) + ": " + why);
}

}  // namespace

// A bad line is reported and still returns true, so one mistake does not end the stream. Blank
// lines and lines starting with # return early without output.
bool run_control_line(const std::string& raw, std::size_t line_no, Phase phase) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return true;
    std::vector<std::string> words;
    std::string error;
    if (!split_words(line, &words, &error)) {
        report(line_no, phase, error);
        return true;
    }
    if (words.empty()) return true;
    // "gate N <line>": the line is run for gate N.
    std::optional<GateScope> for_gate;
    // A gate line with fewer than three words falls through to the normal lookup, where run_verb
    // answers with the usage.
    if (words[0] == "gate" && words.size() >= 3) {
        // check_word runs first, so strtoul sees only a word accepted as a number. Gates count
        // from 1, so 0 is refused along with numbers above gate_count().
        if (!check_word(words[1], "u32").empty() || std::strtoul(words[1].c_str(), nullptr, 0) < 1 ||
            std::strtoul(words[1].c_str(), nullptr, 0) > static_cast<unsigned long>(gate_count())) {
            report(line_no, phase,
                   "no gate \"" + escape(words[1], true) + "\" (this run has " + std::to_string(gate_count()) +
                       ", see --gate)");
            return true;
        }
        // The scope lives until this function returns, so the verb and the events it queues belong
        // to the chosen gate.
        for_gate.emplace(static_cast<int>(std::strtoul(words[1].c_str(), nullptr, 0)));
        // Drops the prefix: "gate 2 event poke 1 5" goes on as "event poke 1 5".
        words.erase(words.begin(), words.begin() + 2);
        if (words[0] == "gate") {
            report(line_no, phase, "a gate line cannot name another gate");
            return true;
        }
    }
    std::size_t used = 0;
    const Verb* verb = find_verb(words, &used);
    if (!verb) {
        // For "world" and "event" the second word is the one to name in the error, as the first is
        // a valid group.
        bool group = words[0] == "world" || words[0] == "event";
        report(line_no, phase,
               group && words.size() >= 2 ? "unknown " + words[0] + " verb \"" + escape(words[1], true) + "\""
                                          : "unknown verb \"" + escape(words[0], true) + "\"");
        return true;
    }
    std::string why;
    // An exception derived from std::exception, such as the one Args::text throws for a missing
    // word, becomes an ordinary line error instead of ending the run.
    try {
        why = run_verb(*verb, std::vector<std::string>(words.begin() + static_cast<long>(used), words.end()), phase);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!why.empty()) report(line_no, phase, why);
    if (g_quit) {
        // Cleared so that a stream run later does not stop at its first verb.
        g_quit = false;
        return false;
    }
    return true;
}

void run_control_stream(std::FILE* in, Phase phase) {
    std::string line;
    std::size_t line_no = 0;
    int c;
    // True while bytes have been read since the last newline, so a final line without one still
    // runs.
    bool pending = false;
    while ((c = std::fgetc(in)) != EOF) {
        pending = true;
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        pending = false;
        // The number goes up for blank and comment lines too, which keeps reported numbers in step
        // with the file.
        if (!run_control_line(line, ++line_no, phase)) return;
        line.clear();
    }
    if (pending) run_control_line(line, ++line_no, phase);
}

bool run_control_file(const std::string& path, Phase phase) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    run_control_stream(f, phase);
    std::fclose(f);
    return true;
}

}  // namespace sim
