// The program file: the main block.
#include "Application.h"
#include "uMainForm.h"
#include "uWVLoader.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The platform's start-up creates the application object, then the units'
    // start-up sections run, each after those of the units it uses.
    vcl::TProgramUnits units{wv::uWVLoaderUnit, uMainFormUnit};

    vcl::Application->Initialize();
    vcl::Application->CreateForm(MainForm);
    vcl::Application->Run();
    return 0;
}
