/*
 * Passes run() the arguments without the program name and returns its status.
 */
#include "shell/app/run.h"

#include <string>
#include <vector>

int main(int argc, char** argv) { return corvella::run(std::vector<std::string>(argv + 1, argv + argc)); }
