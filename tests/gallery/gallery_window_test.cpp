// placeholder while written
int main() { return 0; }
