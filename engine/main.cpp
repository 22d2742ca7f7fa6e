// Sarvo: makes small, shareable copies of Blu-ray folder structures and
// restores prepared copies to their full sizes.
#include "app/Application.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
  sv::Application application(sv::ProgramArguments(argc, argv));
  application.Run();
  // Ends at once, with the application still in place: its worker has been
  // joined, unless the user stopped it inside a long piece or flush, which
  // the process does not wait for.
  sv::EndProcess(application.ExitCode());
}
