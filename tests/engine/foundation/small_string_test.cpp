/*
 * Checks the narrow and wide small strings, which keep short texts inside the object and move
 * longer ones to the heap, and the conversions between them. A string tracks its length apart from
 * any zeros in the text, and its capacity counts the terminator and grows in steps of 32. Much of
 * the care goes into calls whose source is the string's own buffer, since growing replaces that
 * buffer. The conversions come in two kinds: one maps bytes and units one to one, the other goes
 * through UTF-8.
 */
#include "engine/foundation/small_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(SmallString, GrowthTable) {
  struct Case {
    uint32_t n;
    uint32_t capacity;
  };
  // The terminator needs a place too: 19 characters fill the inline 20, while 20 characters need
  // 21 and go to 32. In the same way 64 need 65 and go to 96.
  const Case cases[] = {{0, 20}, {19, 20}, {20, 32}, {31, 32}, {32, 64}, {63, 64}, {64, 96}};
  for (const Case& c : cases) {
    std::string text = Repeat('x', c.n);
    CSmallString s(text.c_str());
    EXPECT_EQ(s.Capacity(), c.capacity) << c.n;
    EXPECT_EQ(s.Length(), c.n);
    EXPECT_EQ(s.View(), text);
    EXPECT_EQ(s.Text()[c.n], 0);
    EXPECT_EQ(s.OnHeap(), c.capacity > 20);
  }
  // Wide strings have 10 units inline, so 9 characters still fit; from there on the steps are the
  // same.
  const Case wide[] = {{0, 10}, {9, 10}, {10, 32}, {31, 32}, {32, 64}, {64, 96}};
  for (const Case& c : wide) {
    std::u16string text(c.n, u'\u00e9');
    CSmallWString s(text.c_str());
    EXPECT_EQ(s.Capacity(), c.capacity) << c.n;
    EXPECT_EQ(s.View(), text);
  }
}

TEST(SmallString, NeverShrinks) {
  CSmallString s(Repeat('a', 40).c_str());
  // 41 places are needed, rounded up to 64; the shorter texts assigned below keep that block.
  ASSERT_EQ(s.Capacity(), 64u);
  s.Assign("short");
  EXPECT_EQ(s.Capacity(), 64u);
  EXPECT_EQ(s.View(), "short");
  s.Assign("");
  EXPECT_EQ(s.Capacity(), 64u);
  EXPECT_TRUE(s.IsEmpty());
  CSmallString copy(s);  // A copy of a short text starts inline.
  EXPECT_EQ(copy.Capacity(), 20u);
}

TEST(SmallString, AppendGrowsAndKeepsText) {
  CSmallString s(Repeat('a', 19).c_str());
  EXPECT_EQ(s.Capacity(), 20u);
  s.Append("b");
  EXPECT_EQ(s.Capacity(), 32u);
  EXPECT_EQ(s.View(), Repeat('a', 19) + "b");
  // Takes just the first two characters of the source.
  s.AppendN("cdef", 2);
  EXPECT_EQ(s.View(), Repeat('a', 19) + "bcd");
  // A null source or a count of zero leaves the text alone, so the length stays 19 + 1 + 2 = 22.
  s.Append(nullptr);
  s.AppendN("", 0);
  EXPECT_EQ(s.Length(), 22u);

  CSmallWString w(u"abc");
  w.Append(u"defghij");
  EXPECT_EQ(w.Capacity(), 32u);
  EXPECT_EQ(w.View(), u"abcdefghij");
}

TEST(SmallString, BoundedCopyPadsWithZerosAndKeepsLength) {
  // A copy of n characters stops at a zero, zero-fills the rest and still counts n.
  CSmallString s;
  // The letters after the embedded zero are not copied, but their places still count.
  s.AssignN("ab\0cd", 5);
  EXPECT_EQ(s.Length(), 5u);
  EXPECT_EQ(std::string(s.Text(), 5), std::string("ab\0\0\0", 5));
  // Appending starts at the counted length 5 and not at the first zero, so z lands at index 5.
  s.Append("z");
  EXPECT_EQ(std::string(s.Text(), 6), std::string("ab\0\0\0z", 6));
}

TEST(SmallString, SelfAppendAndSelfAssignAreSafe) {
  // Each of these reads from the string's own block while it is being replaced.
  CSmallString s(Repeat('q', 25).c_str());  // heap, capacity 32
  s.AppendN(s.Text(), s.Length());          // grows to 64 while reading the old block
  EXPECT_EQ(s.View(), Repeat('q', 50));
  EXPECT_EQ(s.Capacity(), 64u);

  CSmallString t("0123456789");
  t.AppendN(t.Text(), t.Length());              // stays inline
  EXPECT_EQ(t.View(), "01234567890123456789");  // 20 characters: moved to the heap
  // The source starts inside the string's own text, so it must be read correctly while the end is
  // being written.
  t.AppendN(t.Text() + 1, 5);
  EXPECT_EQ(t.View(), "0123456789012345678912345");

  CSmallString u(Repeat('x', 30).c_str());
  // Source and target overlap by 7 characters, so the copy has to cope with overlap.
  u.AssignN(u.Text() + 3, 10);  // overlapping, no growth
  EXPECT_EQ(u.View(), Repeat('x', 10));
  CSmallString v("abcdefghijklmnopqrs");  // 19, inline
  // Reading stops at the terminator, so the larger count does not run past the 20 inline places.
  // The remaining 6 positions are filled with zeros.
  v.AssignN(v.Text(), 25);                // grows; copies up to the terminator then pads
  EXPECT_EQ(v.Length(), 25u);
  EXPECT_EQ(std::string(v.Text(), 19), "abcdefghijklmnopqrs");
  EXPECT_EQ(v.Text()[19], 0);

  CSmallString w("self");
  const CSmallString& alias = w;
  w = alias;
  EXPECT_EQ(w.View(), "self");
  w.AssignString(w);
  EXPECT_EQ(w.View(), "self");
  // The length to append has to be fixed before the string changes, as source and target are one
  // object.
  w.AppendString(w);
  EXPECT_EQ(w.View(), "selfself");

  CSmallWString ww(u"0123456789abcdef");
  ww.AppendN(ww.Text(), ww.Length());
  EXPECT_EQ(ww.View(), u"0123456789abcdef0123456789abcdef");
}

TEST(SmallString, SubstringAndPartConstructor) {
  CSmallString s("hello world");
  struct Case {
    uint32_t start, count;
    const char* expected;
  };
  // The count is cut at the end of the text: from 6 just 5 characters are left. A start at the
  // length 11 or beyond gives an empty string.
  const Case cases[] = {{0, 5, "hello"}, {6, 100, "world"}, {10, 1, "d"}, {11, 1, ""}, {50, 3, ""}, {3, 0, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.Substring(c.start, c.count).View(), c.expected) << c.start << "," << c.count;
    CSmallString part(s, c.start, c.count);
    EXPECT_EQ(part.View(), c.expected);
  }
  CSmallWString w(u"motion");
  EXPECT_EQ(CSmallWString(w, 2, 10).View(), u"tion");
  EXPECT_TRUE(CSmallWString(w, 6, 1).IsEmpty());
  EXPECT_EQ(w.Substring(0, 3).View(), u"mot");
}

TEST(SmallString, ConstructorLengthAndNull) {
  EXPECT_EQ(CSmallString("abcdef", 3).View(), "abc");
  // A negative length means up to the terminator.
  EXPECT_EQ(CSmallString("abcdef", -1).View(), "abcdef");
  EXPECT_TRUE(CSmallString(nullptr).IsEmpty());
  CSmallString s("x");
  s.Assign(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  // Even after a null source there is a readable, terminated text.
  EXPECT_EQ(s.Text()[0], 0);
}

TEST(SmallString, MakeLowerTouchesOnlyAToZ) {
  // '@' and '[' sit directly before 'A' and after 'Z', so they catch a range that is off by one;
  // the bytes above 127 must stay as they are.
  CSmallString s("Data\\TEXTURES\\\xC9t\xE9-[@Z]");
  s.MakeLower();
  EXPECT_EQ(s.View(), "data\\textures\\\xC9t\xE9-[@z]");
  CSmallWString w(u"ABC\u00C9xyz");
  w.MakeLower();
  EXPECT_EQ(w.View(), u"abc\u00C9xyz");
}

TEST(SmallString, FindFirstOf) {
  CSmallString s("path\\to/file.ext");
  EXPECT_EQ(s.FindFirstOf("/\\", 2, 0), 4);
  // The search starts at 5 but the result still counts from the beginning of the text.
  EXPECT_EQ(s.FindFirstOf("/\\", 2, 5), 7);
  EXPECT_EQ(s.FindFirstOf(".", 1, 0), 12);
  EXPECT_EQ(s.FindFirstOf("", 0, 0), -1);
  // 16 is the length of the text, so nothing is left to search.
  EXPECT_EQ(s.FindFirstOf("/", 1, 16), -1);
  EXPECT_EQ(s.FindFirstOf("#", 1, 0), -1);
  CSmallWString w(u"a,b;c");
  EXPECT_EQ(w.FindFirstOf(u";,", 2, 2), 3);
}

TEST(SmallString, CopyAndMove) {
  CSmallString a(Repeat('m', 40).c_str());
  CSmallString b(a);
  EXPECT_EQ(b.View(), a.View());
  // Distinct buffers: a copy has its own block, so either string can be destroyed first.
  EXPECT_NE(b.Text(), a.Text());
  CSmallString c(std::move(a));
  EXPECT_EQ(c.View(), Repeat('m', 40));
  CSmallString d("inline");
  // An inline text has no block to hand over, so its characters have to be copied into the new
  // object.
  CSmallString e(std::move(d));
  EXPECT_EQ(e.View(), "inline");
  e = c;
  EXPECT_EQ(e.View(), Repeat('m', 40));
  EXPECT_TRUE(c == e);
  CSmallString* heap = new CSmallString(Repeat('h', 70).c_str());
  EXPECT_EQ(heap->Capacity(), 96u);
  delete heap;
}

TEST(SmallStringConversion, WideStringToAnsiVersusWideToAnsi) {
  CSmallWString latin(u"caf\u00e9");
  // The first conversion turns the unit E9 into one byte, the second writes its UTF-8 form C3 A9.
  EXPECT_EQ(WideStringToAnsi(latin).View(), "caf\xE9");
  EXPECT_EQ(WideToAnsi(latin.Text()).View(), "caf\xC3\xA9");

  // A unit above 255: the byte-for-byte conversion gives nothing, the code-page one converts.
  CSmallWString wide(u"x\u0100y");
  EXPECT_TRUE(WideStringToAnsi(wide).IsEmpty());
  EXPECT_EQ(WideToAnsi(wide.Text()).View(), "x\xC4\x80y");
  EXPECT_TRUE(WideToAnsi(static_cast<const char16_t*>(nullptr)).IsEmpty());
}

TEST(SmallStringConversion, AnsiToWideMapsBytesOneToOne) {
  CSmallString bytes("\x01\x7F\x80\xE9\xFF");
  CSmallWString w = AnsiToWide(bytes);
  EXPECT_EQ(w.View(), std::u16string_view(u"\u0001\u007F\u0080\u00E9\u00FF"));
  // Units up to 255 fit in one byte, so the way back restores the same bytes.
  EXPECT_EQ(WideStringToAnsi(w).View(), bytes.View());
}

TEST(SmallStringConversion, PathsRoundTripThroughUtf8) {
  // A user folder outside Latin-1 (and outside the BMP) survives both ways.
  const char16_t* folder = u"/home/\u0416\u0435\u043d\u044f/\U0001F600/Qim";
  CSmallString ansi = WideToAnsi(folder);
  // The last character is a surrogate pair in UTF-16 and four bytes in UTF-8. For valid text both
  // values of the second argument give the same result.
  EXPECT_EQ(MultiByteToWide(ansi.Text(), 0).View(), std::u16string_view(folder));
  EXPECT_EQ(MultiByteToWide(ansi.Text(), 1).View(), std::u16string_view(folder));
  EXPECT_TRUE(MultiByteToWide(nullptr, 1).IsEmpty());
}

TEST(SmallStringConversion, InvalidUtf8BytesMapToLatin1Units) {
  // FF cannot occur in UTF-8, and C3 at the end lacks its second byte; both become the unit of the
  // same value. The literal is split because the b would otherwise be read as another digit of the
  // hex escape.
  CSmallWString w = MultiByteToWide(
      "a\xFF"
      "b\xC3",
      1);
  EXPECT_EQ(w.View(), std::u16string_view(u"a\u00FFb\u00C3"));
}

}  // namespace
