#include "host/binding/PlugIF.h"

int CPlugIF::GetParametersStructure(const char** text)
{
    if (text)
        *text = nullptr;
    return 0;
}

bool CPlugIF::GetParamName(int, char*)
{
    return false;
}

double CPlugIF::GetParamDefault(int)
{
    return -1.0;
}

bool CPlugIF::GetParameterProperties(int, ParameterPropertiesRecord*)
{
    return false;
}

bool CPlugIF::GetProductString(char*)
{
    return false;
}
