// The single definition of the stb libraries the program uses: stb_truetype (the renderer's text
// and ImGui's font atlas), stb_rect_pack (ImGui's font atlas) and stb_image_write (screenshots).
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_rect_pack.h>
#include <stb_truetype.h>
#include <stb_image_write.h>
