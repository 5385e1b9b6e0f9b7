// What kovhost tells about the module itself: its name, its last error, its
// export table and its string tables.
#include "tools/kovhost/host_session.h"

#include <fmt/format.h>

#include "tools/kovhost/text_table.h"

namespace kovhost {

std::string HostSession::Name() {
    const char *name = module_.Entry().getDriverName();
    out_ << (name != nullptr ? name : "(no name)") << "\n";
    return {};
}

// Does not require an open port, so it can still be asked after an open or a close has failed.
std::string HostSession::LastError() {
    const uint32_t code = session_.LastError();
    out_ << fmt::format("last error: {} ({})\n", code, ErrorMeaning(code));
    return {};
}

// Sets two ways to reach each entry point side by side: its row in the module's export table and
// its symbol found by name.
std::string HostSession::Exports() {
    if (!module_.ModuleName().empty())
        out_ << module_.ModuleName() << ": " << module_.Description() << "\n";
    TextTable table({{"Ordinal", Align::Right},
                     {"Name", Align::Left},
                     {"Table entry", Align::Left},
                     {"By name", Align::Left}});
    for (const ExportRow &row : module_.Exports()) {
        const std::string ordinal = row.inTable ? std::to_string(row.ordinal) : "-";
        const std::string entry =
            !row.inTable ? "not listed" : (row.tableEntryBound ? "bound" : "null");
        // "same" and "differs" compare the symbol's address with the table's, so they need a table
        // row; a symbol without one is just called bound. A symbol that was not found stays
        // missing whatever the table says.
        std::string byName = "missing";
        if (row.symbolBound)
            byName = !row.inTable ? "bound" : (row.sameAddress ? "same" : "differs");
        table.AddRow({ordinal, row.name, entry, byName});
    }
    out_ << table.Render();
    return {};
}

std::string HostSession::Strings() {
    if (module_.Strings().Entries().empty()) {
        out_ << module_.ModuleName() << " carries no string tables\n";
        return {};
    }
    out_ << FormatStringTables(module_.Strings());
    return {};
}

} // namespace kovhost
