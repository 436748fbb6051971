// nodescan: the workstation audit agent for Windows NT style machines.
#include "app/agent_main.h"

int main(int argc, char** argv) {
    return agentMain(agent::Variant::Nodescan, argc, argv);
}
