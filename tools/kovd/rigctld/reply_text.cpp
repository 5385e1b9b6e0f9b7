/*
 * Collects the values of one reply and joins them only in Finish, when the result code is known.
 * Values gathered before a failure are therefore dropped, and only the status goes out, after the
 * header if there is one. The separator given at construction decides between the two forms
 * throughout.
 */
#include "tools/kovd/rigctld/reply_text.h"

namespace kovd::rigctld {

ReplyText::ReplyText(char separator, const CommandInfo *info, const std::vector<std::string> &words)
    : separator_(separator), info_(info) {
    // Without a header Finish leaves out that part, so an unknown command in the extended form
    // gets its status alone.
    if (separator_ == 0 || info_ == nullptr) return;
    header_ = std::string(info_->longName) + ":";
    for (const std::string &word : words)
        header_ += " " + word;
}

ReplyText &ReplyText::Value(const std::string &label, const std::string &value) {
    if (separator_ != 0 && !label.empty())
        values_.push_back(label + ": " + value);
    else
        values_.push_back(value);
    return *this;
}

std::string ReplyText::Finish(int code) const {
    const std::string status = "RPRT " + std::to_string(code);
    std::string text;
    if (separator_ == 0) {
        if (code != 0) return status + "\n";
        for (const std::string &value : values_)
            text += value + "\n";
        // The status is added when there are no values, which would otherwise leave the reply
        // empty, and after a set.
        const bool set = info_ != nullptr && IsSetCommand(*info_);
        return values_.empty() || set ? text + status + "\n" : text;
    }
    if (!header_.empty()) text = header_ + separator_;
    if (code == 0)
        for (const std::string &value : values_)
            text += value + separator_;
    return text + status + "\n";
}

std::string ReplyText::Error(char separator, const CommandInfo *info,
                             const std::vector<std::string> &words, int code) {
    return ReplyText(separator, info, words).Finish(code);
}

} // namespace kovd::rigctld
