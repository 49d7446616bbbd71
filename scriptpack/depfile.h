// The make-style dependency file that SCRIPTPACK_DEPFILE asks for.
#pragma once

#include <string>
#include <vector>

#include "scriptpack_state.h"

constexpr char kDepfileVariable[] = "SCRIPTPACK_DEPFILE";

// A name as make and ninja read it in a rule: space, "#" and "$" escaped.
std::string depfile_escape(const std::string& name);
// "target: prerequisite ..." and LF, every name made absolute; false when a name cannot be.
bool depfile_rule(const char* target, const std::vector<std::string>& prerequisites,
                  std::string& rule);
// When SCRIPTPACK_DEPFILE is set, writes the rule for dest and inputNames there. A depfile that
// is one of the run's inputs or one of the files in ownFiles is refused, as is one that cannot
// be written; each ends the run with a fatal report.
void write_depfile(CompilerState& st, const char* dest, const std::vector<std::string>& ownFiles);
