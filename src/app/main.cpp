// Quillframe: the process's entry. The start-up, the event loop and the
// shutdown are runQuillframe's (src/app/application_launch.h).

#include "app/application_launch.h"

int main(int argc, char** argv) { return qf::runQuillframe(argc, argv); }
