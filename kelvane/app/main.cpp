// The program's entry point: everything happens in runApplication (app/application.h).
#include "app/application.h"

int main(int argc, char** argv) { return orvo::runApplication(argc, argv); }
