#include "app/shared_state.h"

SharedState& sharedState() {
    // Never destroyed, for the same reason as the window: engine threads may outlive main.
    static SharedState* state = new SharedState;
    return *state;
}

void initSharedState() {
    SharedState& state = sharedState();
    state.downloader = std::make_unique<Download>();
    state.taskParam = std::make_unique<TaskParam>(makeStartupTaskParam());
}
