#include "conversion_run.h"

int main(int argc, char *argv[]) { return vostrel::run_conversion(argc, argv); }
