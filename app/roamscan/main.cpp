// roamscan: the workstation audit agent for Windows 95 style machines.
#include "app/agent_main.h"

int main(int argc, char** argv) {
    return agentMain(agent::Variant::Roamscan, argc, argv);
}
