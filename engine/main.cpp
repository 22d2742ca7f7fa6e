// Sarvo: makes small, shareable copies of Blu-ray folder structures and
// restores prepared copies to their full sizes.
#include "Application.h"
#include "Status.h"
#include "system.h"

int main(int argc, char** argv) {
  auto* application = new sv::Application(sv::ProgramArguments(argc, argv));
  application->Title = "Sarvo rev(init)";
  application->Execute();
  const std::int32_t code = sv::ExitStatus.load();
  delete application;
  // Ends at once: a worker that still runs ends with the process.
  sv::EndProcess(code);
}
