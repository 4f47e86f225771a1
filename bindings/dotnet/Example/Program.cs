using System;
using System.IO;
using VelkDecompose;

// The example of README.md: waits for a card on the usual USB port, reads it,
// prints it and writes its photo.
class Program
{
    static void Main()
    {
        using (var reader = new CardReader(1001))
        {
            if (!reader.WaitForCard(TimeSpan.FromSeconds(10)))
                throw new TimeoutException("no card on the reader");
            Card card = reader.Read();
            Console.WriteLine($"{card.KindName}: {card.Name}, {card.Gender}, {card.Number}");
            Console.WriteLine($"born {card.BirthDate:yyyy-MM-dd}, valid until " +
                              (card.IsLongTerm ? "long-term" : $"{card.ValidUntil:yyyy-MM-dd}"));
            File.WriteAllBytes("photo.bmp", card.Photo);
            Console.WriteLine(card.ToJson());
        }
    }
}
