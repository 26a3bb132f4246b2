#pragma once

// `dorvexdb jobs DATA_PATH [--server ADDRESS] [--once] ...`: the e-mail job
// processor as a command and a service. Takes argc/argv whole, as main()
// has them, and returns the exit status: 0 stopped (or, with --once, every
// ready job worked off), 1 the database or the configuration kept jobs
// from being taken, 2 a wrong command line, 78 a start it refuses.
namespace JobsCommand {

int main(int argc, char** argv);

} // namespace JobsCommand
