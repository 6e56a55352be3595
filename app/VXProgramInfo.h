#pragma once
// The program's name and version as this process announces them: the Qt
// application's names (settings and data folders) and the bundle information
// that written files carry as their Software tag. Needs no display: the batch
// mode takes it as the window does.

class VXProgramInfo {
public:
    static void announce();
};
