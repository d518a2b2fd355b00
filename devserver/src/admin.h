#pragma once

#include <string>
#include <vector>

// The admin subcommands; each works on DIR's database, also while the server runs.
// Returns the process exit code; usage errors print to stderr and give 2.
int run_admin_command(const std::string& data_dir, const std::string& command, const std::vector<std::string>& args);
void print_admin_usage();
