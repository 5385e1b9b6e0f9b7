// A reply in the form the client chose: the default form (bare values, or
// "RPRT n" for a set or an error) or the extended form (a header naming the
// command, labelled values, "RPRT n", all joined by the client's mark).
#ifndef KOVD_RIGCTLD_REPLY_TEXT_H
#define KOVD_RIGCTLD_REPLY_TEXT_H

#include <string>
#include <vector>

#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

class ReplyText {
public:
    // separator 0: the default form. info may be null (unknown command).
    ReplyText(char separator, const CommandInfo *info, const std::vector<std::string> &words);

    // One value; the label shows in the extended form only (none: bare).
    ReplyText &Value(const std::string &label, const std::string &value);

    // The whole reply. A read that gave values ends without "RPRT 0" in
    // the default form; a set always ends with it (after the list it
    // answers "?" with).
    std::string Finish(int code) const;
    // A reply of one error code.
    static std::string Error(char separator, const CommandInfo *info,
                             const std::vector<std::string> &words, int code);

private:
    char separator_;
    const CommandInfo *info_;
    std::string header_;
    std::vector<std::string> values_;
};

} // namespace kovd::rigctld

#endif
