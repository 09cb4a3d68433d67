/*
 * Hands control to corvella::run and exits with its status.
 */
#include "shell/run.h"

int main() { return corvella::run(); }
