// A tour of the library.

#include <vyr/sdk.h>

#include <cstdio>

int main()
{
    VYRContext* context = nullptr;
    if (VYRNewContext(&context) != 0)
        return 1;

    uint32_t number = 0;
    const int32_t error = VYRContextGetRandomBytes(context, &number, sizeof number);
    std::printf("A random number: %u\n", number);
    VYRFreeContext(context);
    return error == 0 ? 0 : 1;
}
