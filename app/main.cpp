#include "app/app.h"

int main(int argc, char** argv) { return rr::RunApp(argc, argv); }
