#include "download/download.h"

// Placeholder behind the final interface: the object never holds a task yet.
struct Download::Slot {};

Download::Download() : slot_(std::make_unique<Slot>()) {}
Download::~Download() { destroyDownload(*this); }

bool addTask(Download&, const TaskParam&) { return false; }
std::int32_t getDownloadedLength(Download&) { return 0; }
std::int32_t getSpeed(Download&) { return 0; }
std::string getLocalFilePath(Download&) { return {}; }
void destroyDownload(Download&) {}
