// How the arguments of each command are read: one function per command,
// named by its row of the command table, and the words for the data items
// and memory fields those commands take.
#ifndef KOVHOST_COMMAND_ARGUMENTS_H
#define KOVHOST_COMMAND_ARGUMENTS_H

#include "tools/kovhost/command_table.h"

namespace kovhost {

ParseResult ParseOpen(const CommandRow &row, const Words &words);
ParseResult ParseStatus(const CommandRow &row, const Words &words);
ParseResult ParseRecord(const CommandRow &row, const Words &words);
ParseResult ParseSet(const CommandRow &row, const Words &words);
ParseResult ParseGet(const CommandRow &row, const Words &words);
ParseResult ParseMemWrite(const CommandRow &row, const Words &words);
ParseResult ParseMemRead(const CommandRow &row, const Words &words);
ParseResult ParseMemList(const CommandRow &row, const Words &words);
ParseResult ParseSMeter(const CommandRow &row, const Words &words);
ParseResult ParseSleep(const CommandRow &row, const Words &words);
ParseResult ParseHelp(const CommandRow &row, const Words &words);
ParseResult ParseNoArguments(const CommandRow &row, const Words &words);

// The words of the data items (set, get) and of the memory fields
// (memwrite), in their order, without other spellings ("freq").
const Words &ItemWords();
const Words &FieldWords();

} // namespace kovhost

#endif
