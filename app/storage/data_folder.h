#pragma once
// The data folder at start (storage/app_paths.h): made, or tightened when it exists, so that only the account
// running the program can reach it (the folder and the documents folder 0700; settings.ini, the JSON files
// and the cached images 0600), and cleared of the temporary files that writes of the local JSON files leave
// behind when the process is killed between writing and renaming.
namespace darnovi {

// Once per process, before the preferences or a local store are opened. Each step that fails is said on the
// console and skipped; nothing here stops the start.
void prepareDataFolder();

}  // namespace darnovi
