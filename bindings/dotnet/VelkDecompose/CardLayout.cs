using System;
using System.Collections.Generic;

namespace VelkDecompose
{
    // Where each field of each kind of card lies in the 1072-byte record, in
    // record order, with the keys of velk-read --json. The tests hold this
    // table against the layout generated from the library's own field table.
    internal static class CardLayout
    {
        internal const int TextBlockSize = 256;
        internal const int RecordSize = 1072;
        internal const int PhotoBmpSize = 38862;
        internal const int FingerprintSize = 1024;
        internal const int SamIdSize = 64;
        internal const int KindOffset = 0;

        internal sealed class Field
        {
            internal readonly string Key;
            internal readonly int Offset;
            internal readonly int Size;

            internal Field(string key, int offset, int size)
            {
                Key = key;
                Offset = offset;
                Size = size;
            }
        }

        internal sealed class Kind
        {
            internal readonly CardKind Value;
            internal readonly string Key;
            internal readonly string Name;
            internal readonly int Offset;
            internal readonly int Size;
            internal readonly Field[] Fields;
            internal readonly IReadOnlyList<string> Keys;

            internal Kind(CardKind value, string key, string name, int offset, int size, Field[] fields)
            {
                Value = value;
                Key = key;
                Name = name;
                Offset = offset;
                Size = size;
                Fields = fields;
                Keys = Array.AsReadOnly(Array.ConvertAll(fields, field => field.Key));
            }
        }

        internal static readonly Kind[] Kinds =
        {
            new Kind(CardKind.ResidentId, "resident-id", "Resident identity card", 4, 264, new[] {
                new Field("name", 4, 30),
                new Field("gender", 34, 6),
                new Field("nation", 40, 8),
                new Field("birth_date", 48, 16),
                new Field("address", 64, 70),
                new Field("id_number", 134, 36),
                new Field("authority", 170, 30),
                new Field("valid_from", 200, 16),
                new Field("valid_until", 216, 16),
                new Field("trailer", 232, 36),
            }),
            new Kind(CardKind.ResidencePermit, "residence-permit", "Residence permit", 268, 260, new[] {
                new Field("name", 268, 30),
                new Field("gender", 298, 6),
                new Field("reserved1", 304, 4),
                new Field("birth_date", 308, 16),
                new Field("address", 324, 70),
                new Field("id_number", 394, 36),
                new Field("authority", 430, 30),
                new Field("valid_from", 460, 16),
                new Field("valid_until", 476, 16),
                new Field("pass_number", 492, 18),
                new Field("issue_count", 510, 4),
                new Field("reserved2", 514, 6),
                new Field("card_type", 520, 2),
                new Field("reserved3", 522, 6),
            }),
            new Kind(CardKind.PermanentResidence, "permanent-residence", "Permanent residence card", 528, 260, new[] {
                new Field("latin_name", 528, 120),
                new Field("gender", 648, 6),
                new Field("card_number", 654, 30),
                new Field("nationality", 684, 6),
                new Field("chinese_name", 690, 30),
                new Field("valid_from", 720, 16),
                new Field("valid_until", 736, 16),
                new Field("birth_date", 752, 16),
                new Field("card_version", 768, 4),
                new Field("authority_code", 772, 8),
                new Field("card_type", 780, 2),
                new Field("reserved", 782, 6),
            }),
            new Kind(CardKind.PermanentResidenceV2, "permanent-residence-v2",
                     "Permanent residence card (second layout)", 788, 284, new[] {
                new Field("name", 788, 30),
                new Field("gender", 818, 6),
                new Field("field1", 824, 4),
                new Field("block1", 828, 86),
                new Field("card_number", 914, 36),
                new Field("field2", 950, 30),
                new Field("block2", 980, 48),
                new Field("field3", 1028, 4),
                new Field("field4", 1032, 2),
                new Field("code", 1034, 6),
                new Field("card_type", 1040, 2),
                new Field("previous_number", 1042, 30),
            }),
        };

        // The layout of a kind the library reports; it only reports these four.
        internal static Kind Of(CardKind kind)
        {
            return Kinds[(int)kind - 1];
        }
    }
}
