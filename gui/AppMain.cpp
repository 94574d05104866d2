// Program entry. Until the application shell exists it only identifies itself.
#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("KOLVO %d.%d.%d\n", 0, 9, 7);
    return 0;
}
