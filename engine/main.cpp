// Sarvo: makes small, shareable copies of Blu-ray folder structures and
// restores prepared copies to their full sizes.
#include "Application.h"
#include "Status.h"
#include "system.h"

int main(int argc, char** argv) {
  sv::Application application(sv::ProgramArguments(argc, argv));
  application.Run();
  // Ends at once, with the application still in place: a worker that the
  // user stopped may be inside its last piece or flush, and the report has
  // promised nothing about it, so the process does not wait for it.
  sv::EndProcess(sv::ExitStatus.load());
}
